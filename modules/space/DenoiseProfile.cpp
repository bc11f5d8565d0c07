#include "DenoiseProfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace denoise
{

namespace
{
constexpr int profileTokens = profilePoints + 2;

bool levelInRange (double v) noexcept { return v > -1e6 && v < 1e6; }

/** v in fixed notation with two decimals, whatever the process's locale; a value that rounds to
    zero is written 0.00, never -0.00. */
void appendFixed2 (std::string& s, double v)
{
    char buf[64];
    auto [end, ec] = std::to_chars (buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (ec != std::errc())
        end = buf;
    if (end - buf == 5 && std::string_view (buf, 5) == "-0.00")
        s.append ("0.00");
    else
        s.append (buf, end);
}

/** The whole token as a number, or not a number when any of it is not (as "x" or "-80.00dB"). */
double numberOf (const std::string& t) noexcept
{
    double v = 0.0;
    const char* end = t.data() + t.size();
    const auto [at, ec] = std::from_chars (t.data(), end, v);
    return ec == std::errc() && at == end ? v : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

void resample (const double* src, int nSrc, double* dst, int nDst, double step) noexcept
{
    // When output points lie further apart than source points, each averages m reads spread over
    // its step. With step 2, point 3 reads at 5.5 and 6.5.
    const int m = step > 1.0 ? (int) std::ceil (step) : 1;
    const double top = (double) (nSrc - 1);
    for (int i = 0; i < nDst; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < m; ++j)
        {
            double x = i * step;
            if (m > 1)
                x += ((j + 0.5) / m - 0.5) * step;
            x = std::clamp (x, 0.0, top);
            // At the top end k stays one below the last index and t becomes 1, so src[k + 1] stays
            // inside the array. This needs nSrc of at least 2.
            const int k = x >= top ? nSrc - 2 : (int) std::floor (x);
            const double t = x - k;
            sum += src[k] * (1.0 - t) + src[k + 1] * t;
        }
        dst[i] = sum / m;
    }
}

juce::String writeProfile (double fs, const float* levels)
{
    std::string s;
    s.reserve (16392);
    s += "ovprof1 ";
    appendFixed2 (s, fs);
    for (int i = 0; i < profilePoints; ++i)
    {
        s += ' ';
        appendFixed2 (s, (double) levels[i]);
    }
    // ASCII throughout: copied as it is rather than read character by character.
    return juce::String (juce::CharPointer_UTF8 (s.data()), juce::CharPointer_UTF8 (s.data() + s.size()));
}

ProfileText readProfile (const juce::String& text, std::vector<float>& levels, double& fs)
{
    // Counted before splitting, so a huge text costs no token list.
    const std::string s = text.toStdString();
    if (s.empty() || std::count (s.begin(), s.end(), ' ') != profileTokens - 1)
        return ProfileText::clear;

    std::vector<std::string> tokens;
    tokens.reserve ((size_t) profileTokens);
    size_t from = 0;
    for (size_t at = s.find (' '); at != std::string::npos; from = at + 1, at = s.find (' ', from))
        tokens.push_back (s.substr (from, at - from));
    tokens.push_back (s.substr (from));
    if (tokens[0] != "ovprof1")
        return ProfileText::clear;

    const double rate = numberOf (tokens[1]);
    if (! (rate >= profileMinRate && rate <= profileMaxRate))
        return ProfileText::keep;

    std::vector<float> read ((size_t) profilePoints);
    for (int i = 0; i < profilePoints; ++i)
    {
        const double v = numberOf (tokens[(size_t) i + 2]);
        if (! levelInRange (v))
            return ProfileText::keep;
        read[(size_t) i] = (float) std::clamp (v, profileMinDb, profileMaxDb);
    }
    levels = std::move (read);
    fs = rate;
    return ProfileText::install;
}

} // namespace denoise
