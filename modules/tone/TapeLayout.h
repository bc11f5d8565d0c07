#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace tape
{

/** Positions in the tape machine's full parameter array. */
constexpr int inputIndex = 0;
constexpr int biasIndex = 1;
constexpr int satIndex = 2;
constexpr int wowIndex = 3;
constexpr int flutterIndex = 4;
constexpr int hissIndex = 5;
constexpr int mixIndex = 6;
constexpr int outIndex = 7;
constexpr int bumpIndex = 8;
constexpr int highIndex = 9;
constexpr int humIndex = 10;
constexpr int xtalkIndex = 11;
constexpr int widthIndex = 12;
constexpr int dropIndex = 13;
constexpr int printIndex = 14;
constexpr int stoptimeIndex = 15;
constexpr int speedIndex = 16;
constexpr int machineIndex = 17;
constexpr int eqIndex = 18;
constexpr int autoIndex = 19;
constexpr int noiseIndex = 20;
constexpr int stopIndex = 21;
constexpr int bypassIndex = 22;
constexpr int paramCount = 23;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The five strip controls: input, saturation, age (wow and flutter together), output, bypass. */
std::vector<ov::ParamSpec> liteLayout();

/** The strip's tape: a Studio machine at 15 ips, NAB, noise on. */
ov::LiteMap liteMap();

} // namespace tape
