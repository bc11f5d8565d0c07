#include "TapeLayout.h"

namespace tape
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("input", "INPUT", -12.0f, 24.0f, 3.0f, "dB"), P::decibel),
        scaled (P::number ("bias", "BIAS", 0.0f, 200.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("sat", "SATURATION", 0.0f, 100.0f, 50.0f, ""), P::linear),
        scaled (P::number ("wow", "WOW", 0.0f, 400.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("flutter", "FLUTTER", 0.0f, 400.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("hiss", "HISS", -40.0f, 30.0f, 0.0f, "dB"), P::decibel),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        scaled (P::number ("bump", "HEAD BUMP", 0.0f, 200.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("high", "HF LOSS", 0.0f, 300.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("hum", "HUM", -100.0f, -40.0f, -100.0f, "dB"), P::decibel),
        scaled (P::number ("xtalk", "CROSSTALK", -70.0f, -20.0f, -50.0f, "dB"), P::decibel),
        scaled (P::number ("width", "WOBBLE WIDTH", 0.0f, 100.0f, 20.0f, "%"), P::linear),
        scaled (P::number ("drop", "DROPOUTS", 0.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("print", "PRINT-THROUGH", -70.0f, -30.0f, -70.0f, "dB"), P::decibel),
        scaled (P::number ("stoptime", "STOP TIME", 0.1f, 2.0f, 0.8f, "s"), P::time),
        P::choice ("speed", "Speed", { "7.5 ips", "15 ips", "30 ips" }, 1),
        P::choice ("machine", "Machine", { "Studio", "Master", "Tube", "Cassette" }, 0),
        P::choice ("eq", "Standard", { "NAB", "IEC" }, 0),
        P::toggle ("auto", "Auto gain", true),
        P::toggle ("noise", "Noise", true),
        P::toggle ("stop", "Tape stop", false),
        P::toggle ("bypass", "Bypass", false),
    };
}

std::vector<ov::ParamSpec> liteLayout()
{
    const auto full = fullLayout();
    auto age = ov::liteSpec (full, wowIndex, "Age");
    age.id = "age";
    return {
        ov::liteSpec (full, inputIndex, "Input"),
        ov::liteSpec (full, satIndex, "Saturation"),
        age,
        ov::liteSpec (full, outIndex, "Output"),
        ov::liteSpec (full, bypassIndex, "Bypass"),
    };
}

ov::LiteMap liteMap()
{
    ov::LiteMap map (fullLayout());
    map.pin (speedIndex, 1.0f)
        .pin (machineIndex, 0.0f)
        .pin (eqIndex, 0.0f)
        .pin (noiseIndex, 1.0f)
        .add (0, ov::setFull (inputIndex))
        .add (1, ov::setFull (satIndex))
        .add (2, [] (float age, float* full)
              {
                  // Age wears the transport: wow and flutter move together.
                  full[wowIndex] = age;
                  full[flutterIndex] = age;
              })
        .add (3, ov::setFull (outIndex))
        .add (4, ov::setFull (bypassIndex));
    return map;
}

} // namespace tape
