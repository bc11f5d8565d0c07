/*
 * Declares the tape machine's full parameter table and a short five-control one, and maps the
 * second onto the first. The rows of fullLayout have to keep the order of the index enum, because
 * liteLayout, liteMap and the machine settings all pick parameters by position.
 */
#include "TapeLayout.h"

namespace tape
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // A row added, removed or moved here needs the same change in the enum. The last number of a
    // choice row is a position in its list, so Speed starts at 15 ips.
    return ov::layoutOf ({
        { "input", "INPUT", -12.0f, 24.0f, 3.0f, "dB", P::decibel },
        { "bias", "BIAS", 0.0f, 200.0f, 100.0f, "%", P::linear },
        { "sat", "SATURATION", 0.0f, 100.0f, 50.0f, "", P::linear },
        { "wow", "WOW", 0.0f, 400.0f, 100.0f, "%", P::linear },
        { "flutter", "FLUTTER", 0.0f, 400.0f, 100.0f, "%", P::linear },
        { "hiss", "HISS", -40.0f, 30.0f, 0.0f, "dB", P::decibel },
        ov::mixRow (100.0f),
        ov::outputRow(),
        { "bump", "HEAD BUMP", 0.0f, 200.0f, 100.0f, "%", P::linear },
        { "high", "HF LOSS", 0.0f, 300.0f, 100.0f, "%", P::linear },
        { "hum", "HUM", -100.0f, -40.0f, -100.0f, "dB", P::decibel },
        { "xtalk", "CROSSTALK", -70.0f, -20.0f, -50.0f, "dB", P::decibel },
        ov::percentRow ("width", "WOBBLE WIDTH", 20.0f),
        ov::percentRow ("drop", "DROPOUTS", 0.0f),
        { "print", "PRINT-THROUGH", -70.0f, -30.0f, -70.0f, "dB", P::decibel },
        { "stoptime", "STOP TIME", 0.1f, 2.0f, 0.8f, "s", P::time },
        { "speed", "Speed", { "7.5 ips", "15 ips", "30 ips" }, 1 },
        { "machine", "Machine", { "Studio", "Master", "Tube", "Cassette" }, 0 },
        { "eq", "Standard", { "NAB", "IEC" }, 0 },
        { "auto", "Auto gain", true },
        { "noise", "Noise", true },
        { "stop", "Tape stop", false },
        ov::bypassRow(),
    });
}

std::vector<ov::ParamSpec> liteLayout()
{
    const auto full = fullLayout();
    auto age = ov::liteSpec (full, wowIndex, "Age");
    // The spec is built from WOW's row, so it is given an id of its own.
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
    // The first argument of add is a position in liteLayout's list, so reordering that list means
    // renumbering these calls.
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
                  // WOW and FLUTTER share the range 0 to 400 %, so one value fits both unscaled.
                  full[flutterIndex] = age;
              })
        .add (3, ov::setFull (outIndex))
        .add (4, ov::setFull (bypassIndex));
    return map;
}

} // namespace tape
