/*
 * Builds the table of modules the rack can run. Each row joins an id and its texts to a parameter
 * layout and a factory, so engines are made only when the rack's constructor calls the factories.
 * That constructor walks the rows in order, and a row's position fixes its parameter offset and
 * its bit in the module masks. The order in which modules process sound comes from the chain's ids
 * instead.
 */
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
// Leaves factory empty, so the caller must set it, or the slot gets no engine and runChain skips
// it.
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

/** A row whose engine E runs behind its strip map: the strip's layout in, the full engine's out. */
template <typename E>
ModuleSpec liteRow (const char* id, const char* name, const char* world, std::vector<ov::ParamSpec> lite,
                    ov::LiteMap (*liteMap)())
{
    auto spec = row (id, name, world, std::move (lite));
    // Captures only the function pointer; the map is built afresh for each engine made.
    spec.factory = [liteMap] { return liteMap().wrap (std::make_unique<E>()); };
    return spec;
}
} // namespace

// Parameter blocks follow the rack's own four: gate starts at 4, denoise at 4 plus gate's count.
// Inserting or moving a row shifts the offsets behind it.
std::vector<ModuleSpec> moduleRegistry()
{
    std::vector<ModuleSpec> rows;
    rows.reserve (12);
    rows.push_back (liteRow<gate::Engine> ("gate", "Gate", "Fog Portals", gate::liteLayout(), gate::liteMap));
    rows.push_back (row ("denoise", "Denoise", "Hushed Downs", denoise::liteLayout()));
    // back() is the row just pushed, so this must come before the next push_back.
    rows.back().factory = denoise::makeLiteEngine;
    // The EQ runs unwrapped on its full layout; the rack crossfades its bypass.
    rows.push_back (row ("eq", "EQ", "Quarl", quarl::layout(), false));
    // With handlesBypass false, runChain fades over 20 ms, 960 samples at 48 kHz, provided the
    // layout has a "bypass" id.
    rows.back().factory = [] { return std::unique_ptr<ov::Engine> (std::make_unique<quarl::Engine>()); };
    rows.push_back (liteRow<comp::Engine> ("comp", "Comp", "Ice Sheets", comp::liteLayout(), comp::liteMap));
    rows.push_back (liteRow<deess::Engine> ("deess", "Deess", "Murmur Groves", deess::liteLayout(), deess::liteMap));
    rows.push_back (liteRow<sat::Engine> ("sat", "Saturator", "Fire Mountains", sat::liteLayout(), sat::liteMap));
    rows.push_back (liteRow<tape::Engine> ("tape", "Tape", "Mercury Streams", tape::liteLayout(), tape::liteMap));
    rows.push_back (liteRow<afilter::Engine> ("afilter", "Auto Filter", "Ebb Locks", afilter::liteLayout(), afilter::liteMap));
    rows.push_back (liteRow<fxboard::Engine> ("fxboard", "FX Board", "Blossom Meadows", fxboard::liteLayout(), fxboard::liteMap));
    rows.push_back (liteRow<delay::Engine> ("delay", "Delay", "Rock Bridges", delay::liteLayout(), delay::liteMap));
    rows.push_back (liteRow<verb::Engine> ("verb", "Verb", "Ghost Dells", verb::liteLayout(), verb::liteMap));
    // Row index 11, so its mask bit is 1 << 11 = 2048; the masks hold 32 rows.
    rows.push_back (liteRow<limit::Engine> ("limit", "Limit", "Storm Summits", limit::liteLayout(), limit::liteMap));
    return rows;
}

} // namespace brm
