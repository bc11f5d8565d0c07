#pragma once

namespace afilter
{

/** Positions of the gliding control values: the filter's weights first, then the modulation's. */
enum Glide
{
    K_ = 0, ///< damping of one state-variable section
    MH,     ///< high-pass weight of the state-variable mix
    MB,     ///< band-pass weight
    ML,     ///< low-pass weight
    W24,    ///< 1 with the second section
    KIN,    ///< drive curve strength
    BT,     ///< 1 for Bite, 0 for Clean
    LK,     ///< ladder feedback
    M0,     ///< ladder weights of the loop input node and the four stages
    M1,
    M2,
    M3,
    M4,
    MX,     ///< ladder weight of the plain input
    LGI,    ///< ladder input gain
    LGO,    ///< ladder output gain
    XF,     ///< 1 for the ladder
    LNF,    ///< ln of FREQUENCY
    DEP,    ///< LFO depth in octaves
    AMT,    ///< envelope amount in octaves
    OFF,    ///< right-channel LFO phase offset in cycles
    SENS,   ///< follower input gain
    glideCount
};

/** Which parts of the circuit run in a chunk: those whose weight is non-zero at either end. */
struct Flags
{
    bool svf = true;
    bool ladder = false;
    bool second = false;
    bool nonlinear = false;
    bool lowOnly = false; ///< the state-variable mix is the low-pass alone (MH, MB 0, ML 1)
};

} // namespace afilter
