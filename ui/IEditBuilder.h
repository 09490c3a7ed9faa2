// Zarvex::IEditBuilder: the product's builder of its panel's controls.
#pragma once

namespace Zarvex {

class PlugFrame;

class IEditBuilder {
public:
    virtual ~IEditBuilder() = default;
    // Creates the controls as children of frame; called at every opening.
    virtual void build(PlugFrame* frame) = 0;
};

}  // namespace Zarvex
