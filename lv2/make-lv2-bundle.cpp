// Writes the bundle's Turtle files from the port table and the factory
// programs: manifest.ttl, brisolen-caverns.ttl and presets.ttl.
// usage: make-lv2-bundle FOLDER BINARY_NAME
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "lv2/ParamPorts.h"
#include "lv2/Uris.h"
#include "reverb/FactoryPrograms.h"

namespace {

using namespace Lv2;

// Each generated file starts with this whole block, so the writers below can use any of these
// prefixes; a new one must be added here first.
const char* const kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A float as a Turtle decimal that reads back as the same float.
std::string decimal(float v) {
    // Nine significant digits are enough to tell any two floats apart: 0.1f becomes 0.100000001.
    // The program never calls setlocale, so the decimal point stays a full stop.
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    // Turtle reads a number with an exponent as a double, not a decimal, so such values are
    // printed again in fixed form. Even the largest float, with 39 digits before the point and 12
    // after, fits the buffer.
    if (std::strpbrk(text, "e")) std::snprintf(text, sizeof text, "%.12f", double(v));
    std::string s = text;
    // Without a point Turtle would read an integer: -90 becomes -90.0.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// Escapes quotes and backslashes only, so the text must hold no line breaks, which a Turtle string
// in single double quotes cannot contain.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Null means that the port has no unit, and pluginTtl then leaves out its units:unit line.
const char* unitUri(PortUnit u) {
    switch (u) {
    case PortUnit::db: return "units:db";
    case PortUnit::hz: return "units:hz";
    case PortUnit::khz: return "units:khz";
    case PortUnit::ms: return "units:ms";
    case PortUnit::s: return "units:s";
    case PortUnit::percent: return "units:pc";
    default: return nullptr;
    }
}

// The manifest and presets.ttl must name a preset by the same URI, so both get it here. The number
// is the program's index: reordering the factory programs would make an existing URI stand for
// another preset.
std::string presetUri(int program) { return std::string("<") + kPluginUri + "#program-" + std::to_string(program) + ">"; }

// Ends with a comma, so another port must follow in the list. The symbol and name are written
// without escaping, which suits the plain literals passed below.
void audioPort(std::ostream& o, int index, const char* kind, const char* symbol, const char* name) {
    o << "    [\n        a lv2:AudioPort , lv2:" << kind << " ;\n        lv2:index " << index
      << " ;\n        lv2:symbol \"" << symbol << "\" ;\n        lv2:name \"" << name << "\"\n    ] ,\n";
}

// Writes the plug-in as one Turtle statement, whose port list runs from the audio ports through
// MIDI to the parameters, and then the editor as a second statement.
std::string pluginTtl(const std::string& binary) {
    std::ostringstream o;
    o << kPrefixes;
    o << "<" << kPluginUri << ">\n"
      << "    a lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n"
      << "    doap:name \"Brisolen Caverns\" ;\n"
      << "    doap:maintainer [\n        foaf:name \"Norvekraft\" ;\n"
      << "        foaf:homepage <https://norvekraft.example/>\n    ] ;\n"
      << "    lv2:minorVersion 0 ;\n    lv2:microVersion 1 ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable , opts:options , urid:map ;\n"
      << "    lv2:extensionData state:interface , opts:interface ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength ;\n"
      << "    ui:ui <" << kUiUri << "> ;\n"
      << "    lv2:port\n";
    audioPort(o, kPortInLeft, "InputPort", "in_l", "Input L");
    audioPort(o, kPortInRight, "InputPort", "in_r", "Input R");
    audioPort(o, kPortOutLeft, "OutputPort", "out_l", "Output L");
    audioPort(o, kPortOutRight, "OutputPort", "out_r", "Output R");
    // Optional, so hosts that know only audio and control ports (lv2apply) load it.
    o << "    [\n        a lv2:InputPort , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent ;\n        lv2:designation lv2:control ;\n"
      << "        lv2:portProperty lv2:connectionOptional ;\n        lv2:index " << kPortMidiIn << " ;\n"
      << "        lv2:symbol \"midi_in\" ;\n        lv2:name \"MIDI in\"\n    ]";
    // The MIDI port ends without a comma, so each parameter port writes its own in front.
    // Parameter 0 gets index 5 and parameter 7 index 12, the last of the 13 ports.
    for (int i = 0; i < kParamPortCount; ++i) {
        // The default has passed through portValue, so it is already held to the minimum and
        // maximum written beside it.
        const ParamPort& p = kParamPorts[i];
        o << " ,\n    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
          << "        lv2:index " << kPortFirstParam + i << " ;\n"
          << "        lv2:symbol \"" << p.symbol << "\" ;\n"
          << "        lv2:name " << quoted(p.name) << " ;\n"
          << "        lv2:default " << decimal(defaultPortValue(i)) << " ;\n"
          << "        lv2:minimum " << decimal(p.minimum) << " ;\n"
          << "        lv2:maximum " << decimal(p.maximum);
        if (const char* u = unitUri(p.unit)) o << " ;\n        units:unit " << u;
        if (p.logarithmic) o << " ;\n        lv2:portProperty pprops:logarithmic";
        // The -inf label goes by unit, not by shape: a port in dB gets it at its minimum, where
        // portValue puts silence for a level.
        if (p.enumeration)
            o << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration ;\n"
              << "        lv2:scalePoint [\n            rdfs:label \"send\" ;\n            rdf:value 0.0\n"
              << "        ] , [\n            rdfs:label \"insert\" ;\n            rdf:value 1.0\n        ]";
        else if (p.unit == PortUnit::db)
            o << " ;\n        lv2:scalePoint [\n            rdfs:label \"-inf\" ;\n            rdf:value "
              << decimal(p.minimum) << "\n        ]";
        o << "\n    ]";
    }
    // The full stop ends the plug-in's statement; the editor's needs a subject of its own.
    o << " .\n\n";
    // The editor, reaching the plug-in through the instance: hosts without
    // instance-access show their own controls.
    o << "<" << kUiUri << ">\n    a ui:X11UI ;\n    ui:binary <" << binary << "> ;\n"
      << "    lv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
      << "    lv2:extensionData ui:idleInterface .\n";
    return o.str();
}

// Writes each program as a preset that sets ports by symbol, with values in the ports' own units.
// The comma goes before each port but the first, which here is parameter 1.
std::string presetsTtl() {
    std::ostringstream o;
    o << kPrefixes;
    for (int program = 0; program < kFactoryProgramCount; ++program) {
        o << presetUri(program) << "\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri << "> ;\n"
          << "    rdfs:label " << quoted(kFactoryPrograms[program].name) << " ;\n    lv2:port";
        // Mode belongs to no program: selecting one leaves it alone.
        for (int i = 1; i < kParamPortCount; ++i)
            o << (i > 1 ? " ," : "") << " [\n        lv2:symbol \"" << kParamPorts[i].symbol
              << "\" ;\n        pset:value " << decimal(programPortValue(program, i)) << "\n    ]";
        o << " .\n\n";
    }
    return o.str();
}

// Hosts read the manifest first to find what a bundle holds, so it names the binary and lists each
// preset with its plug-in, leaving the details to the files under rdfs:seeAlso.
std::string manifestTtl(const std::string& binary) {
    std::ostringstream o;
    o << kPrefixes;
    o << "<" << kPluginUri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n"
      << "    rdfs:seeAlso <brisolen-caverns.ttl> .\n\n";
    for (int program = 0; program < kFactoryProgramCount; ++program)
        o << presetUri(program) << "\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri << "> ;\n"
          << "    rdfs:seeAlso <presets.ttl> .\n\n";
    return o.str();
}

// Binary mode keeps the line ends as written on every system. A failed open or write leaves the
// stream in a failed state, so one test at the end covers every step.
bool write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // Closed before the test because buffered text may reach the disk only now, and that can fail
    // too.
    f.close();
    if (!f) std::fprintf(stderr, "make-lv2-bundle: cannot write %s\n", path.c_str());
    return bool(f);
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when a file could not be written and 0 otherwise. FOLDER
// must exist, as opening a stream creates no folders.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-lv2-bundle FOLDER BINARY_NAME\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Stops at the first failure, leaving any files already written in place. BINARY_NAME goes
    // between angle brackets unescaped, so it must be valid there as a relative reference.
    const bool ok = write(dir + "/manifest.ttl", manifestTtl(argv[2])) &&
                    write(dir + "/brisolen-caverns.ttl", pluginTtl(argv[2])) && write(dir + "/presets.ttl", presetsTtl());
    return ok ? 0 : 1;
}
