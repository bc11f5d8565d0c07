#pragma once

#include "FxboardLine.h"
#include "FxboardStep.h"

namespace fxboard
{

/** The delayed sound alone, its delay moving as swing x (1 + sin) so the pitch rises by DEPTH
    cents at the peak; RISE brings the depth in after each new note. */
class Vibrato : public Swept
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;
    /** Where silence leaves it: nothing in the line. */
    bool resting (const Block& b) const noexcept;
    /** A block of silence asleep: the LFO, the rise and the swing move on and the silence is
        counted; on the last block, the delay follows. */
    void slept (const Block& b, double rateT, bool last) noexcept;

    double rate = 5.0, A = 0.0;

private:
    /** The rise and the swing one block on; the swing's target worked out anew, or only when
        the rate or the rise level moved. */
    void moveSwing (const Block& b, bool anew) noexcept;

    StereoLine line;
    double d = 0.0, lvl = 1.0, quiet = 0.0, top = 960.0;
    double aim = 0.0, aimRate = 0.0, aimLvl = 0.0; ///< the swing's target and the rate and level it is for
};

} // namespace fxboard
