// IES (LM-63) photometric files, read into a light-profile table.
//
// Only the shape of the distribution is taken: the candela values of every
// horizontal plane are averaged per vertical angle (all planes weigh the same,
// so any symmetry of the file gives a rotationally symmetric profile), the
// mean is resampled linearly at the table's 256 angles and divided by its
// peak. Angles outside the measured range stay dark. Absolute values, the
// luminaire's size and tilt data are read past.
//
// The text is parsed from memory: lines (split at line feeds only, so a
// carriage return stays at a line's end) until the TILT line, then
// whitespace-separated numbers. A number is a whole token in decimal notation
// with an optional sign and exponent, read by std::from_chars, which ignores
// the locale; "1,5" or "12abc" is not a number. The candela table is summed
// into the per-angle means as it is read, so a file of the largest allowed
// size (4096 x 4096 values) costs two arrays of at most 4096 doubles, and the
// counts are checked against the bytes left before anything is allocated.

#include "render/lighting/LightProfiles.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace LightProfiles {
namespace {

constexpr int kMaxAngles = 4096;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// Reads whitespace-separated numbers from a text, never past its end.
class NumberReader {
public:
    explicit NumberReader(std::string_view text) : text_(text) {}

    /// The next token as a double; false at the end of the text or when the
    /// token is not wholly a finite decimal number.
    bool read(double& value) {
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            ++pos_;
        }
        size_t end = pos_;
        while (end < text_.size() && !isSpace(text_[end])) {
            ++end;
        }
        if (end == pos_) {
            return false;
        }
        const char* first = text_.data() + pos_;
        const char* last = text_.data() + end;
        pos_ = end;
        // One optional sign, then a digit or a point: no "inf", "nan" or
        // hexadecimal forms. from_chars itself takes only a minus sign.
        const char* digits = *first == '-' || *first == '+' ? first + 1 : first;
        if (digits == last || !(isDigit(*digits) || *digits == '.')) {
            return false;
        }
        if (*first == '+') {
            first = digits;
        }
        const auto [stop, status] = std::from_chars(first, last, value, std::chars_format::general);
        return status == std::errc() && stop == last;
    }

    /// Bytes not read yet.
    size_t remaining() const { return text_.size() - pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

/// True when the rest of the text is long enough to hold `count` numbers:
/// each takes at least one byte, and all but the last one separator.
bool mayHold(const NumberReader& reader, uint64_t count) {
    return count == 0 || reader.remaining() >= 2 * count - 1;
}

} // namespace

bool parseIes(std::string_view text, Table& samples, std::string& error) {
    // 1. The TILT line: the first line of more than four characters that
    // begins with "TILT=". Lines before it are not examined.
    std::string_view line;
    size_t next = 0;
    bool found = false;
    while (next < text.size()) {
        const size_t feed = text.find('\n', next);
        const size_t end = feed == std::string_view::npos ? text.size() : feed;
        line = text.substr(next, end - next);
        next = feed == std::string_view::npos ? text.size() : feed + 1;
        if (line.size() > 4 && line.substr(0, 5) == "TILT=") {
            found = true;
            break;
        }
    }
    if (!found) {
        error = "not an IES (LM-63) file: no TILT line";
        return false;
    }

    NumberReader reader(text.substr(next));
    // 2. The tilt block, read and discarded. A block that cannot be read
    // leaves the reader failing, so the header reports it.
    bool readable = true;
    if (line.size() >= 7 && line.find("INCLUDE") != std::string_view::npos) {
        double geometry = 0;
        double pairs = 0;
        readable = reader.read(geometry) && reader.read(pairs);
        // The pair count truncated to int; a count past what the text can
        // hold fails on the first missing number.
        const int64_t count = !readable || !(pairs >= 1) ? 0
                              : pairs >= 2147483648.0    ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int64_t>(pairs);
        double ignored = 0;
        for (int64_t i = 0; readable && i < 2 * count; ++i) {
            readable = reader.read(ignored);
        }
    } else if (line.find("NONE") == std::string_view::npos) {
        error = "external TILT files are not supported";
        return false;
    }

    // 3. The thirteen header numbers.
    double header[13] = {};
    for (double& number : header) {
        if (!readable || !reader.read(number)) {
            error = "truncated header";
            return false;
        }
    }

    // 4, 5. Counts and photometric type, tested before truncation so that no
    // value is converted out of the int range: trunc(x) lies in [a, b] exactly
    // when a <= x < b + 1.
    if (!(header[3] >= 2 && header[3] < kMaxAngles + 1) || !(header[4] >= 1 && header[4] < kMaxAngles + 1)) {
        error = "bad angle counts";
        return false;
    }
    if (!(header[5] >= 1 && header[5] < 2)) {
        error = "only type C photometry is supported";
        return false;
    }
    const int nV = static_cast<int>(header[3]);
    const int nH = static_cast<int>(header[4]);

    // 6. Vertical angles, horizontal angles (read past), candela values.
    const uint64_t numbers = uint64_t(nV) + uint64_t(nH) + uint64_t(nV) * uint64_t(nH);
    if (!mayHold(reader, numbers)) {
        error = "truncated candela table";
        return false;
    }
    std::vector<double> angles(static_cast<size_t>(nV));
    std::vector<double> mean(static_cast<size_t>(nV), 0.0);
    bool complete = true;
    for (double& angle : angles) {
        complete = complete && reader.read(angle);
    }
    double ignored = 0;
    for (int h = 0; complete && h < nH; ++h) {
        complete = reader.read(ignored);
    }
    // 7. The mean over the planes, summed in file order.
    for (int h = 0; complete && h < nH; ++h) {
        for (int v = 0; complete && v < nV; ++v) {
            double candela = 0;
            complete = reader.read(candela);
            mean[static_cast<size_t>(v)] += candela / nH;
        }
    }
    if (!complete) {
        error = "truncated candela table";
        return false;
    }

    // 8. Resampling at j * 180 / 255 degrees.
    samples.fill(0.0f);
    for (int j = 0; j < kSamples; ++j) {
        const double a = j * 180.0 / 255.0;
        if (a < angles.front() || a > angles.back()) {
            continue;
        }
        // k: the first angle greater than a, by bisection (nV when none).
        int low = 0;
        int high = nV;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (angles[static_cast<size_t>(middle)] > a) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        const int k = low;
        const int lo = k == nV ? nV - 2 : std::max(k - 1, 0);
        const int hi = k == nV ? nV - 1 : k;
        const double span = angles[static_cast<size_t>(hi)] - angles[static_cast<size_t>(lo)];
        const double t = span > 1e-9 ? (a - angles[static_cast<size_t>(lo)]) / span : 0.0;
        const double meanLo = mean[static_cast<size_t>(lo)];
        double value = meanLo + t * (mean[static_cast<size_t>(hi)] - meanLo);
        // Negative values are dark. So is a NaN from an overflowing
        // difference, and a value past the float range is held at its top,
        // so that the conversion stays defined.
        if (!(value > 0.0)) {
            value = 0.0;
        }
        value = std::min(value, static_cast<double>(std::numeric_limits<float>::max()));
        samples[static_cast<size_t>(j)] = static_cast<float>(value);
    }

    // 9. Normalised to a peak of 1.
    const float peak = *std::max_element(samples.begin(), samples.end());
    if (!(peak > 0.0f)) {
        error = "no light in the table";
        return false;
    }
    for (float& sample : samples) {
        sample /= peak;
    }
    return true;
}

} // namespace LightProfiles
