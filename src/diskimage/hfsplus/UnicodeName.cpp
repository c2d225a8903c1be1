/*
 * Converts names between UTF-8 and the UTF-16 forms HFS+ keeps, and orders catalog names. Going to
 * disk, text passes through decodeUtf8 and then utf16Units; hfsNameFromUtf8 also swaps ':' for '/'
 * and decomposes the result before checking its length. Coming back, utf8FromUnits joins surrogate
 * pairs and, for HFS names, undoes the '/' swap and shows NUL as U+2400. composedUtf8FromHfsName
 * composes again before that step. compareHfsNames compares names after foldCase and skips every
 * unit it folds to 0.
 */
#include "diskimage/hfsplus/UnicodeName.h"

#include "diskimage/Utf8.h"
#include "diskimage/hfsplus/CaseFolding.h"
#include "diskimage/hfsplus/UnicodeDecomposition.h"

#include <vector>

namespace vorlap::diskimage::hfsplus {

namespace {

// Decodes UTF-8 into code points; false on malformed input (overlongs, surrogates,
// values above U+10FFFF, truncated sequences).
bool decodeUtf8(std::string_view text, std::vector<char32_t>& out)
{
    // Appends to `out` without clearing it, so on failure `out` keeps the code points decoded so
    // far. The lead byte gives the length and its payload bits; a stray continuation byte
    // (0x80–0xBF) or 0xF8 and above falls to the final else.
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            length = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            cp = b0 & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is rejected before any continuation byte is
        // read past the end.
        if (i + static_cast<size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The smallest code point each length may encode, indexed by length. For example, C0 80
        // decodes to 0 with length 2, which is below 0x80 and is rejected as overlong. Lead bytes
        // F5–F7 pass the mask test but decode above 0x10FFFF.
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return true;
}

// Code points above U+FFFF split into a surrogate pair. For example, U+1F600 minus 0x10000 is
// 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. The input has no
// surrogates, because decodeUtf8 rejects them.
std::vector<uint16_t> utf16Units(const std::vector<char32_t>& codePoints, bool swapColon)
{
    std::vector<uint16_t> units;
    units.reserve(codePoints.size());
    for (char32_t cp : codePoints) {
        if (swapColon && cp == U':')
            cp = U'/';
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
    }
    return units;
}

// `posixName`: '/' shows as ':' and NUL as U+2400, as macOS and Linux present file names.
std::string utf8FromUnits(std::u16string_view name, bool posixName)
{
    std::string out;
    // One byte per unit is only a lower bound; appendUtf8 grows the string further as needed.
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        char32_t cp = name[i];
        // A high surrogate is joined only when a low surrogate follows it. Either half standing
        // alone becomes U+FFFD, and the '/' and NUL mappings never apply to surrogates.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        } else if (posixName && cp == U'/') {
            cp = U':';
        } else if (posixName && cp == 0) {
            cp = 0x2400;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace

Result<std::u16string> hfsNameFromUtf8(std::string_view name)
{
    std::vector<char32_t> codePoints;
    if (!decodeUtf8(name, codePoints))
        return fail(ErrorCode::invalidArgument, "the name \"" + std::string(name) + "\" is not valid UTF-8");
    if (codePoints.empty())
        return fail(ErrorCode::invalidArgument, "an empty name cannot be stored");
    // The ':'-to-'/' swap happens before decomposition. The length limit applies to the decomposed
    // units because those are what get stored.
    const std::vector<uint16_t> decomposed = decomposeForHfs(utf16Units(codePoints, true));
    if (decomposed.size() > maxNameUnits)
        return fail(ErrorCode::invalidArgument, "the name \"" + std::string(name) +
                                                    "\" is too long: " + std::to_string(decomposed.size()) +
                                                    " UTF-16 units once decomposed, at most 255 fit");
    return std::u16string(decomposed.begin(), decomposed.end());
}

std::string utf8FromHfsName(std::u16string_view name) { return utf8FromUnits(name, true); }

Result<std::u16string> utf16FromUtf8(std::string_view text, size_t maxUnits)
{
    std::vector<char32_t> codePoints;
    if (!decodeUtf8(text, codePoints))
        return fail(ErrorCode::invalidArgument, "the name \"" + std::string(text) + "\" is not valid UTF-8");
    if (codePoints.empty())
        return fail(ErrorCode::invalidArgument, "an empty name cannot be stored");
    const std::vector<uint16_t> units = utf16Units(codePoints, false);
    if (units.size() > maxUnits)
        return fail(ErrorCode::invalidArgument, "the name \"" + std::string(text) +
                                                    "\" is too long: " + std::to_string(units.size()) +
                                                    " UTF-16 units, at most " + std::to_string(maxUnits) + " fit");
    return std::u16string(units.begin(), units.end());
}

std::string utf8FromUtf16(std::u16string_view text) { return utf8FromUnits(text, false); }

std::string composedUtf8FromHfsName(std::u16string_view name)
{
    // Composes first, then applies the same POSIX mapping as utf8FromHfsName.
    const std::vector<uint16_t> composed = composeCommon(std::vector<uint16_t>(name.begin(), name.end()));
    return utf8FromHfsName(std::u16string(composed.begin(), composed.end()));
}

int compareHfsNames(std::u16string_view a, std::u16string_view b)
{
    // Units that foldCase maps to 0 are skipped, and running off the end of a name also leaves 0.
    // So 0 stands for the end on both sides. For example, with "ab" against "a", the first units
    // match, then ca is fold('b') and cb is 0, so the result is 1 when fold('b') is nonzero.
    size_t i = 0, j = 0;
    for (;;) {
        uint16_t ca = 0, cb = 0;
        while (ca == 0 && i < a.size())
            ca = foldCase(a[i++]);
        while (cb == 0 && j < b.size())
            cb = foldCase(b[j++]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0; // both ran out together
    }
}

} // namespace vorlap::diskimage::hfsplus
