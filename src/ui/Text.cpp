// UI text: UTF-8 decoding and encoding, measuring with line breaks, and the rich-text markup.
//
// Malformed UTF-8 never fails: a byte that cannot start or continue a character decodes as U+FFFD, and the byte
// that broke a sequence is read again as the start of the next character. Measuring walks the text once per line,
// going back to a line's last space when a word overflows the wrap width; it allocates nothing beyond the optional
// line list and the font caches.

#include "ui/Fonts.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace UI {

std::uint32_t decodeUtf8(const std::string& text, std::size_t& position) {
    const auto b = static_cast<unsigned char>(text[position]);
    ++position;
    if (b < 0x80) {
        return b;
    }
    if (b < 0xC0) {
        return 0xFFFD;
    }
    int following = 0;
    std::uint32_t cp = 0;
    if (b < 0xE0) {
        following = 1;
        cp = b & 0x1F;
    } else if (b < 0xF0) {
        following = 2;
        cp = b & 0x0F;
    } else {
        following = 3;
        cp = b & 0x07;
    }
    for (int i = 0; i < following; ++i) {
        if (position >= text.size()) {
            return 0xFFFD;
        }
        const auto c = static_cast<unsigned char>(text[position]);
        if (c < 0x80 || c > 0xBF) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
        ++position;
    }
    return cp;
}

std::size_t previousUtf8(const std::string& text, std::size_t position) {
    if (position == 0) {
        return 0;
    }
    std::size_t p = position - 1;
    while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) {
        --p;
    }
    return p;
}

void appendUtf8(std::string& text, std::uint32_t cp) {
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

float lineHeightFor(const std::string& font, float size) {
    return Fonts::lineHeight(Fonts::handleFor(font), size);
}

glm::vec2 measureText(const std::string& font, float size, const std::string& text, float wrapWidth,
                      std::vector<TextLine>* lines) {
    const int handle = Fonts::handleFor(font);
    const float lineHeight = Fonts::lineHeight(handle, size);
    if (lines != nullptr) {
        lines->clear();
    }
    auto emit = [lines](std::size_t start, std::size_t end, float width) {
        if (lines != nullptr) {
            lines->push_back({start, end, width});
        }
    };
    std::size_t lineStart = 0;
    float lineWidth = 0.0f;
    float maxWidth = 0.0f;
    int breaks = 0;
    bool hasPrevious = false;
    std::uint32_t previous = 0;
    bool hasBreak = false;
    std::size_t breakPosition = 0;
    float breakWidth = 0.0f;
    auto newLine = [&](std::size_t start) {
        lineStart = start;
        lineWidth = 0.0f;
        hasPrevious = false;
        hasBreak = false;
    };
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t p = position;
        const std::uint32_t c = decodeUtf8(text, position);
        if (c == '\n') {
            emit(lineStart, p, lineWidth);
            maxWidth = std::max(maxWidth, lineWidth);
            ++breaks;
            newLine(position);
            continue;
        }
        if (c == '\r') {
            continue;
        }
        float w = Fonts::advance(handle, size, c);
        if (hasPrevious) {
            w += Fonts::kerning(handle, size, previous, c);
        }
        if (wrapWidth > 0.0f && lineWidth + w > wrapWidth && c != ' ' && p > lineStart) {
            if (hasBreak) {
                emit(lineStart, breakPosition - 1, breakWidth);
                maxWidth = std::max(maxWidth, breakWidth);
                ++breaks;
                position = breakPosition;
                newLine(position);
            } else {
                emit(lineStart, p, lineWidth);
                maxWidth = std::max(maxWidth, lineWidth);
                ++breaks;
                position = p;
                newLine(p);
            }
            continue;
        }
        if (c == ' ') {
            hasBreak = true;
            breakPosition = position;
            breakWidth = lineWidth;
        }
        lineWidth += w;
        hasPrevious = true;
        previous = c;
    }
    emit(lineStart, text.size(), lineWidth);
    return {std::max(maxWidth, lineWidth), static_cast<float>(breaks + 1) * lineHeight};
}

// ---- rich text -----------------------------------------------------------------------------------------------------

namespace {

struct RichStyle {
    float color[4];
    float size;
    bool bold;
};

// The value text after the first "=" of a tag, or false when the tag has none.
bool tagValue(const std::string& tag, std::string& value) {
    const std::size_t equals = tag.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    value = tag.substr(equals + 1);
    return true;
}

bool readColour(std::string value, float alpha, float out[4]) {
    if (!value.empty() && value[0] == '#') {
        value.erase(0, 1);
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 16);
    if (end == value.c_str() || errno == ERANGE) {
        return false;
    }
    if (value.size() == 8) {
        out[0] = static_cast<float>((number >> 24) & 0xFF) / 255.0f;
        out[1] = static_cast<float>((number >> 16) & 0xFF) / 255.0f;
        out[2] = static_cast<float>((number >> 8) & 0xFF) / 255.0f;
        out[3] = static_cast<float>(number & 0xFF) / 255.0f;
    } else {
        out[0] = static_cast<float>((number >> 16) & 0xFF) / 255.0f;
        out[1] = static_cast<float>((number >> 8) & 0xFF) / 255.0f;
        out[2] = static_cast<float>(number & 0xFF) / 255.0f;
        out[3] = alpha;
    }
    return true;
}

bool readSize(const std::string& value, float& out) {
    errno = 0;
    char* end = nullptr;
    const float number = std::strtof(value.c_str(), &end);
    if (end == value.c_str() || errno == ERANGE) {
        return false;
    }
    out = number;
    return true;
}

} // namespace

std::vector<RichRun> parseRichText(Widget& widget) {
    const std::string& text = widget.displayText();
    std::vector<RichRun> runs;
    std::vector<RichStyle> stack{{{widget.color.r, widget.color.g, widget.color.b, widget.color.a}, widget.fontSize,
                                  false}};
    std::string accumulator;
    auto flush = [&] {
        if (accumulator.empty()) {
            return;
        }
        RichRun run;
        run.text = std::move(accumulator);
        std::copy(stack.back().color, stack.back().color + 4, run.color);
        run.fontSize = stack.back().size;
        run.bold = stack.back().bold;
        runs.push_back(std::move(run));
        accumulator.clear();
    };
    auto lineBreak = [&] {
        flush();
        RichRun run;
        run.fontSize = stack.back().size;
        run.lineBreak = true;
        runs.push_back(std::move(run));
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            lineBreak();
            ++i;
            continue;
        }
        if (c != '<') {
            accumulator += c;
            ++i;
            continue;
        }
        const std::size_t close = text.find('>', i + 1);
        if (close == std::string::npos) {
            accumulator.append(text, i, std::string::npos);
            break;
        }
        const std::string tag = text.substr(i + 1, close - i - 1);
        i = close + 1;
        std::string value;
        RichStyle style = stack.back();
        if (tag == "/" || tag == "/c" || tag == "/s" || tag == "/b") {
            flush();
            if (stack.size() > 1) {
                stack.pop_back();
            }
        } else if (tag == "br" || tag == "br/") {
            lineBreak();
        } else if (tag == "b") {
            flush();
            style.bold = true;
            stack.push_back(style);
        } else if ((tag.rfind("c=", 0) == 0 || tag.rfind("color=", 0) == 0) && tagValue(tag, value) &&
                   readColour(value, widget.color.a, style.color)) {
            flush();
            stack.push_back(style);
        } else if ((tag.rfind("s=", 0) == 0 || tag.rfind("size=", 0) == 0) && tagValue(tag, value) &&
                   readSize(value, style.size)) {
            flush();
            stack.push_back(style);
        } else {
            accumulator += '<';
            accumulator += tag;
            accumulator += '>';
        }
    }
    flush();
    return runs;
}

glm::vec2 measureRichText(Widget& widget) {
    float lw = 0.0f, lh = 0.0f, ww = 0.0f, th = 0.0f;
    for (const RichRun& run : parseRichText(widget)) {
        const float height = lineHeightFor(widget.font, run.fontSize);
        if (run.lineBreak) {
            ww = std::max(ww, lw);
            th += std::max(lh, height);
            lw = 0.0f;
            lh = 0.0f;
        } else {
            lw += measureText(widget.font, run.fontSize, run.text, 0.0f).x;
            lh = std::max(lh, height);
        }
    }
    return {std::max(lw, ww), th + lh};
}

} // namespace UI
