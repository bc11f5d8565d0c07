#include "BrelmRegistry.h"

#include "dynamics/CompEngine.h"
#include "dynamics/CompLayout.h"
#include "dynamics/DeessEngine.h"
#include "dynamics/DeessLayout.h"
#include "dynamics/GateEngine.h"
#include "dynamics/GateLayout.h"
#include "dynamics/LimitEngine.h"
#include "dynamics/LimitLayout.h"
#include "space/DelayEngine.h"
#include "space/DelayLayout.h"
#include "space/DenoiseEngine.h"
#include "space/DenoiseLayout.h"
#include "space/FxboardEngine.h"
#include "space/FxboardLayout.h"
#include "space/VerbEngine.h"
#include "space/VerbLayout.h"
#include "tone/AfilterEngine.h"
#include "tone/AfilterLayout.h"
#include "tone/EqEngine.h"
#include "tone/EqLayout.h"
#include "tone/SatEngine.h"
#include "tone/SatLayout.h"
#include "tone/TapeEngine.h"
#include "tone/TapeLayout.h"

namespace brm
{

namespace
{
ModuleSpec row (const char* id, const char* name, const char* world, std::vector<ov::ParamSpec> params,
                bool handlesBypass = true)
{
    ModuleSpec spec;
    spec.id = id;
    spec.name = name;
    spec.world = world;
    spec.params = std::move (params);
    spec.handlesBypass = handlesBypass;
    return spec;
}
} // namespace

std::vector<ModuleSpec> moduleRegistry()
{
    std::vector<ModuleSpec> rows;
    rows.reserve (12);
    rows.push_back (row ("gate", "Gate", "Fog Portals", gate::liteLayout()));
    rows.back().factory = [] { return gate::liteMap().wrap (std::make_unique<gate::Engine>()); };
    rows.push_back (row ("denoise", "Denoise", "Hushed Downs", denoise::liteLayout()));
    rows.back().factory = denoise::makeLiteEngine;
    // The EQ runs unwrapped on its full layout; the rack crossfades its bypass.
    rows.push_back (row ("eq", "EQ", "Quarl", quarl::layout(), false));
    rows.back().factory = [] { return std::unique_ptr<ov::Engine> (std::make_unique<quarl::Engine>()); };
    rows.push_back (row ("comp", "Comp", "Ice Sheets", comp::liteLayout()));
    rows.back().factory = [] { return comp::liteMap().wrap (std::make_unique<comp::Engine>()); };
    rows.push_back (row ("deess", "Deess", "Murmur Groves", deess::liteLayout()));
    rows.back().factory = [] { return deess::liteMap().wrap (std::make_unique<deess::Engine>()); };
    rows.push_back (row ("sat", "Saturator", "Fire Mountains", sat::liteLayout()));
    rows.back().factory = [] { return sat::liteMap().wrap (std::make_unique<sat::Engine>()); };
    rows.push_back (row ("tape", "Tape", "Mercury Streams", tape::liteLayout()));
    rows.back().factory = [] { return tape::liteMap().wrap (std::make_unique<tape::Engine>()); };
    rows.push_back (row ("afilter", "Auto Filter", "Ebb Locks", afilter::liteLayout()));
    rows.back().factory = [] { return afilter::liteMap().wrap (std::make_unique<afilter::Engine>()); };
    rows.push_back (row ("fxboard", "FX Board", "Blossom Meadows", fxboard::liteLayout()));
    rows.back().factory = [] { return fxboard::liteMap().wrap (std::make_unique<fxboard::Engine>()); };
    rows.push_back (row ("delay", "Delay", "Rock Bridges", delay::liteLayout()));
    rows.back().factory = [] { return delay::liteMap().wrap (std::make_unique<delay::Engine>()); };
    rows.push_back (row ("verb", "Verb", "Ghost Dells", verb::liteLayout()));
    rows.back().factory = [] { return verb::liteMap().wrap (std::make_unique<verb::Engine>()); };
    rows.push_back (row ("limit", "Limit", "Storm Summits", limit::liteLayout()));
    rows.back().factory = [] { return limit::liteMap().wrap (std::make_unique<limit::Engine>()); };
    return rows;
}

} // namespace brm
