#pragma once

#include "PluginSubject.h"

#include <map>
#include <string>
#include <vector>

namespace peers
{

/** A peer: one plug-in, or several in series for the chain row. */
struct Peer
{
    std::string name;
    std::string setting;
    std::vector<PluginStage> stages;
};

/** One of our modules and the peers it is set against. */
struct Pairing
{
    std::string module;
    std::string moduleId;
    std::string ourSetting;
    std::map<std::string, float> ourValues;
    std::vector<Peer> peers;
    /** Printed in place of peer rows when there is no peer. */
    std::string noPeer;
};

/** Every module of the strip with its peers, in the registry's order of importance for a user. */
std::vector<Pairing> modulePairings();

/** The chain of peers set against our default chain, one stage per module of it. */
Peer peerChain();

} // namespace peers
