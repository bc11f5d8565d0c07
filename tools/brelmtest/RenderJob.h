#pragma once

#include <string>
#include <vector>

namespace brm
{

/** BrelmTest --render: one module engine from the registry run offline over a stereo file, block
    by block as the rack runs it (or on its full layout), its output written to a file and its
    latency and last report printed as one line of JSON. args are the words after "--render".
    Returns the process exit code (0 done, 1 a file could not be read or written, 2 bad usage). */
int runRender (const std::vector<std::string>& args);

/** The usage text of --render. */
const char* renderUsage();

} // namespace brm
