// The embedded page files and how a browser request path finds one.

#include "OvPageResources.h"
#include "OvProductDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Checks how a browser's request path leads to one of the files embedded in the product
// descriptor. The path loses its query and one leading "/", an empty rest means index.html, and
// the name must then match exactly. The descriptor itself stores the bytes under resource names
// without dashes and with "_" for the dot, and can turn such a name back into the file name. The
// tests compare the path lookup with the descriptor's own bytes, then pin the full list of names
// and its order.
ov::ProductDescriptor product()
{
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    return d;
}

juce::String text (const ov::WebResource& r)
{
    // The length is passed along because the data is a counted range of bytes; the string makes
    // its own copy.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}

TEST (PageResources, PathsFindTheirFilesWithTheirTypes)
{
    const auto d = product();
    struct Case { const char* path; const char* file; const char* mime; };
    // For "/brm.css?v=3" the query goes first, then the slash, which leaves "brm.css"; "/?x=1"
    // ends up empty and so means the index page.
    const Case found[] = {
        { "/", "index.html", "text/html" },
        { "", "index.html", "text/html" },
        { "/?x=1", "index.html", "text/html" },
        { "/index.html", "index.html", "text/html" },
        { "/brm.css?v=3", "brm.css", "text/css" },
        { "/ov-host.js", "ov-host.js", "text/javascript" },
        { "/ov-window.js", "ov-window.js", "text/javascript" },
        { "/brm-catalog.js", "brm-catalog.js", "text/javascript" },
        { "/verdane.js", "verdane.js", "text/javascript" },
        { "/verdane-audio.js", "verdane-audio.js", "text/javascript" },
        { "/verdane-worklet.js", "verdane-worklet.js", "text/javascript" },
        { "/fxboard-dsp.js", "fxboard-dsp.js", "text/javascript" },
        { "/afilter-dsp.js", "afilter-dsp.js", "text/javascript" },
        { "/delay-dsp.js", "delay-dsp.js", "text/javascript" },
        { "/verb-dsp.js", "verb-dsp.js", "text/javascript" },
        { "/gate-dsp.js", "gate-dsp.js", "text/javascript" },
        { "/deess-dsp.js", "deess-dsp.js", "text/javascript" },
        { "/limit-dsp.js", "limit-dsp.js", "text/javascript" },
        { "/denoise-dsp.js", "denoise-dsp.js", "text/javascript" },
        { "/comp-dsp.js", "comp-dsp.js", "text/javascript" },
        { "/sat-dsp.js", "sat-dsp.js", "text/javascript" },
        { "/tape-dsp.js", "tape-dsp.js", "text/javascript" },
        { "/Italiana-n400.woff2", "Italiana-n400.woff2", "font/woff2" },
        { "/Montserrat-n600.woff2", "Montserrat-n600.woff2", "font/woff2" },
        { "brm.css", "brm.css", "text/css" },      // no "/": the whole text is the path
    };
    for (const auto& c : found)
    {
        const auto r = ov::findPageResource (d, c.path);
        // Fatal on failure, because the lines below dereference the result.
        ASSERT_TRUE (r.has_value()) << c.path;
        EXPECT_EQ (r->mimeType, c.mime) << c.path;
        int size = 0;
        // Rebuilds the resource name from the file name: "ov-host.js" loses its dash and becomes
        // "ovhost.js", then "ovhost_js".
        const juce::String name = juce::String (c.file).removeCharacters ("-").replaceCharacter ('.', '_');
        const char* bytes = d.lookupResource (name.toRawUTF8(), size);
        ASSERT_NE (bytes, nullptr) << name;
        // The sizes must agree before memcmp reads that many bytes from both sides, so a mismatch
        // stops the test here.
        ASSERT_EQ ((int) r->data.size(), size) << c.path;
        EXPECT_EQ (std::memcmp (r->data.data(), bytes, (size_t) size), 0) << c.path;
    }
    // Can be dereferenced unchecked, since the loop above would have ended the test if "/" had
    // found nothing.
    EXPECT_TRUE (text (*ov::findPageResource (d, "/")).startsWith ("<!doctype html>"));

    // Near misses: wrong case, a folder, a resource name in place of a file name, an unknown file
    // and a trailing slash. In "//brm.css" only one slash is dropped, and "/brm.css" is no file
    // name.
    for (const char* missing : { "/Index.html", "/fonts/brm.css", "/index_html", "/nothing.js", "/brm.css/", "//brm.css" })
        EXPECT_FALSE (ov::findPageResource (d, missing).has_value()) << missing;
}

TEST (PageResources, MimeTypesByEnding)
{
    struct Case { const char* path; const char* mime; };
    // Case does not matter, but the whole ending does: "a.woff" is not taken for woff2, ".jpeg" is
    // not ".jpg", and "html" without a dot has no ending. Whatever is not recognised gets the
    // general binary type.
    const Case cases[] = {
        { "a.html", "text/html" }, { "A.HTML", "text/html" }, { "a.css", "text/css" },
        { "a.js", "text/javascript" }, { "a.woff2", "font/woff2" }, { "a.png", "image/png" },
        { "a.svg", "image/svg+xml" }, { "a.jpg", "image/jpeg" }, { "a.json", "application/json" },
        { "a.woff", "application/octet-stream" }, { "a.jpeg", "application/octet-stream" },
        { "html", "application/octet-stream" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ov::mimeTypeForPath (c.path), c.mime) << c.path;
}

TEST (PageResources, LookupsByResourceName)
{
    const auto d = product();
    int size = -1;
    const char* page = d.lookupResource ("index_html", size);
    ASSERT_NE (page, nullptr);
    EXPECT_GT (size, 1000);
    // Decoded as UTF-8 because the dash in the title lies outside ASCII.
    EXPECT_TRUE (juce::String::fromUTF8 (page, size).contains ("<title>Verdane Brelm — Orvell</title>"));

    for (const char* wrong : { "index.html", "", "INDEX_HTML" })
    {
        // Set to -1 again so that the 0 expected below must have been written by the failed
        // lookup.
        size = -1;
        EXPECT_EQ (d.lookupResource (wrong, size), nullptr) << wrong;
        EXPECT_EQ (size, 0) << wrong;
    }
    size = -1;
    // A null name is answered like an unknown one, with a null pointer and a size of 0.
    EXPECT_EQ (d.lookupResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // The way back needs a lookup, because the dropped dash cannot be worked out from "ovhost_js".
    EXPECT_STREQ (d.lookupResourceFileName ("ovhost_js"), "ov-host.js");
    EXPECT_STREQ (d.lookupResourceFileName ("Italianan400_woff2"), "Italiana-n400.woff2");
    EXPECT_STREQ (d.lookupResourceFileName ("brmcatalog_js"), "brm-catalog.js");
    // File names are not keys here, even when the file exists.
    EXPECT_EQ (d.lookupResourceFileName ("brm-catalog.js"), nullptr);
    EXPECT_EQ (d.lookupResourceFileName ("ov-host.js"), nullptr);

    // One variable Montserrat under three weights; a real WOFF2 each time.
    int s400 = 0, s500 = 0, s600 = 0, italiana = 0;
    const char* m400 = d.lookupResource ("Montserratn400_woff2", s400);
    const char* m500 = d.lookupResource ("Montserratn500_woff2", s500);
    const char* m600 = d.lookupResource ("Montserratn600_woff2", s600);
    const char* it = d.lookupResource ("Italianan400_woff2", italiana);
    ASSERT_TRUE (m400 && m500 && m600 && it);
    EXPECT_EQ (s400, s500);
    EXPECT_EQ (s400, s600);
    EXPECT_EQ (std::memcmp (m400, m500, (size_t) s400), 0);
    EXPECT_EQ (std::memcmp (m400, m600, (size_t) s400), 0);
    // Every WOFF2 file starts with these four bytes.
    EXPECT_EQ (std::memcmp (m400, "wOF2", 4), 0);
    EXPECT_EQ (std::memcmp (it, "wOF2", 4), 0);

    // Exactly the files the page loads: the page, its scripts, a preview script per module and
    // the fonts, in the byte order of their names, and every name resolves to its file.
    const std::vector<std::string> expected {
        "Italianan400_woff2", "Montserratn400_woff2", "Montserratn500_woff2", "Montserratn600_woff2",
        "afilterdsp_js", "brm_css", "brm_js", "brmcatalog_js", "compdsp_js", "deessdsp_js", "delaydsp_js",
        "denoisedsp_js", "fxboarddsp_js", "gatedsp_js", "index_html", "limitdsp_js", "ovhost_js", "ovwindow_js",
        "satdsp_js", "tapedsp_js", "verbdsp_js", "verdane_js", "verdaneaudio_js", "verdaneworklet_js",
    };
    std::vector<std::string> names;
    for (int i = 0; i < d.resourceCount; ++i)
        names.emplace_back (d.resourceNames[i]);
    // Comparing whole lists catches a missing, an extra and a misplaced file alike, so adding or
    // removing an embedded file means editing the list above.
    EXPECT_EQ (names, expected);
    for (int i = 0; i < d.resourceCount; ++i)
    {
        EXPECT_NE (d.lookupResourceFileName (d.resourceNames[i]), nullptr);
        if (i > 0)
        {
            // Strictly less, so duplicates fail too. In byte order capitals come first and "_"
            // comes before the small letters, which puts "brm_css" ahead of "brmcatalog_js".
            EXPECT_LT (std::strcmp (d.resourceNames[i - 1], d.resourceNames[i]), 0);
        }
    }
}

} // namespace
