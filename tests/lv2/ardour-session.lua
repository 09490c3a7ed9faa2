-- Run by ardour7-lua (Ardour's headless Lua session tool) on the "None
-- (Dummy)" backend. arg[1]: session folder; arg[2]: "make" or "check".
--   make: a session with the plug-in on a stereo track, reverb time set to
--         7.5 s and the mode to insert, saved.
--   check: the session loaded again; prints the plug-in's controls, lets the
--          engine run and saves again, so the plug-in's state is saved anew.
local dir, phase = arg[1], arg[2]
local uri = "https://norvekraft.example/plugins/brisolen-caverns"
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
local function plugin(session)
  local route = session:route_by_name("Reverb")
  assert(not route:isnil(), "no track")
  local p = route:nth_plugin(0)
  assert(not p:isnil(), "no plug-in on the track")
  return p
end

if phase == "make" then
  local s = create_session(dir, "lv2test", 48000)
  assert(s, "no session")
  local tracks = s:new_audio_track(2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true)
  local p = ARDOUR.LuaAPI.new_plugin(s, uri, ARDOUR.PluginType.LV2, "")
  assert(not p:isnil(), "the plug-in was not found")
  assert(tracks:front():add_processor_by_index(p, 0, nil, true) == 0, "the plug-in was not added")
  assert(ARDOUR.LuaAPI.set_processor_param(p, 5, 7.5), "reverb time not set")
  assert(ARDOUR.LuaAPI.set_processor_param(p, 0, 1), "mode not set")
  ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
  assert(s:save_state("", false, false, false, false, false) == 0, "not saved")
  close_session()
else
  local s = load_session(dir, "lv2test")
  assert(s, "the session did not load")
  local p = plugin(s)
  print("plugin: " .. p:display_name())
  for i = 0, 7 do
    local v = ARDOUR.LuaAPI.get_processor_param(p, i, true)
    print(string.format("control %d = %.4f", i, v))
  end
  ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
  assert(s:save_state("", false, false, false, false, false) == 0, "not saved again")
  close_session()
end
