#pragma once
/// Range checks of font files before stb_truetype reads them (internal to the UI library).
///
/// stb_truetype indexes the tables of a font without checking them against the file. These checks walk the same
/// structures its initialisation, metric, kerning, cmap and outline reads walk, with the file's real size, and refuse
/// a font (or one glyph of it) where any read would leave the file. Pure functions over bytes; any thread.

#include <cstdint>
#include <map>
#include <string>

namespace UI::FontChecks {

/// The tables stb_truetype uses, as offsets and lengths in the file (0 length: absent).
struct Tables {
    std::uint32_t cmap = 0, cmapLength = 0;
    std::uint32_t head = 0, headLength = 0;
    std::uint32_t hhea = 0, hheaLength = 0;
    std::uint32_t hmtx = 0, hmtxLength = 0;
    std::uint32_t maxp = 0, maxpLength = 0;
    std::uint32_t loca = 0, locaLength = 0;
    std::uint32_t glyf = 0, glyfLength = 0;
    std::uint32_t cff = 0, cffLength = 0;
    std::uint32_t kern = 0, kernLength = 0;
    std::uint32_t gpos = 0, gposLength = 0;
    int numGlyphs = 0;
};

/// Checks the table directory and every table stb_truetype reads before and during its initialisation; fills
/// `tables`. False with the reason when the font cannot be read safely.
bool checkBeforeInit(const std::string& file, int offset, Tables& tables, std::string& error);

/// Checks the cmap subtable stb_truetype chose (`indexMap`, an offset in the file).
bool checkCmapSubtable(const std::string& file, std::uint32_t indexMap, std::string& error);

/// Checks the kerning tables (GPOS pair adjustments and the kern table) that stb_truetype's kerning reads walk.
bool checkKerning(const std::string& file, const Tables& tables, std::string& error);

/// The number of glyphs of a CFF font's CharStrings INDEX (0 when not readable).
int cffGlyphCount(const std::string& file, const Tables& tables);

/// Whether the outline of glyph `glyph` (glyf fonts) and of every component it uses lies inside the file, without
/// cycles and with a bounded number of points. `verdicts` caches results per glyph for the font.
bool checkGlyph(const std::string& file, const Tables& tables, int indexToLocFormat, int glyph,
                std::map<int, int>& verdicts);

} // namespace UI::FontChecks
