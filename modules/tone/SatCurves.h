#pragma once

#include "dsp/OvAntiderivativeTable.h"

namespace sat
{

/** The five flavours, in the order of the model choice. */
enum Model : int
{
    modelTape = 0,
    modelTube = 1,
    modelIron = 2,
    modelDiode = 3,
    modelFold = 4
};

constexpr int modelCount = 5;

/** Per flavour, the drive (dB) above which one and two more doublings beyond 4x are needed. */
constexpr double STEPS[modelCount][2] = {
    { 14.0, 22.0 }, // Tape
    { 16.0, 28.0 }, // Tube
    { 1e9, 1e9 },   // Iron never goes beyond 4x
    { 14.0, 26.0 }, // Diode
    { 22.0, 30.0 }, // Fold
};

/** The delay in base samples a voice adds beyond the 4x oversampler, by depth (doublings beyond
    4x): the antialiasing correction is 4 samples of the rate it runs at, and every extra doubling
    costs 12 samples of the rate it is fed. */
constexpr double OWN[3] = { 1.0, 3.5, 4.75 };

// The bare curves (slope 1 at the centre) and their antiderivatives.
double tapeCurve (double v);
double tapeIntegral (double v);
double tubeCurve (double v);
double tubeIntegral (double v);
double ironCurve (double v);
double diodeCurve (double v);
double diodeIntegral (double v);
double foldCurve (double v);
double foldIntegral (double v);

/** The curve of a flavour at v. */
double curve (int model, double v);

/** The curve's slope at v, by a central difference. */
double slope (int model, double v);

/** The diode curve's integral over -64..64 in 16384 cells; made on first use. */
const ov::AntiderivativeTable& diodeTable();

} // namespace sat
