// BrelmTest: command-line jobs run on the product's own sources.
//   BrelmTest --catalog [FILE]   prints the page's module catalog from the module registry,
//                                to FILE when given (web/brm-catalog.js is this output)
//   BrelmTest --render ...       runs one module engine offline over a stereo file (see RenderJob.h)
//   BrelmTest --figures          prints the shared blocks' outputs for fixed inputs as JSON, for the
//                                page's twins of those blocks to match
#include "CatalogText.h"
#include "FiguresJob.h"
#include "RenderJob.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--catalog") == 0 && argc <= 3)
    {
        const auto text = brm::catalogText (brm::moduleRegistry());
        if (argc == 2)
        {
            std::cout << text << std::flush;
            return std::cout ? 0 : 1;
        }
        std::ofstream out (argv[2], std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        return out ? 0 : 1;
    }
    if (argc == 2 && std::strcmp (argv[1], "--figures") == 0)
    {
        std::cout << brm::sharedBlockFigures() << std::flush;
        return std::cout ? 0 : 1;
    }
    if (argc >= 2 && std::strcmp (argv[1], "--render") == 0)
        return brm::runRender (std::vector<std::string> (argv + 2, argv + argc));
    std::fprintf (stderr, "usage: BrelmTest --catalog [FILE]\n       BrelmTest --figures\n%s", brm::renderUsage());
    return 2;
}
