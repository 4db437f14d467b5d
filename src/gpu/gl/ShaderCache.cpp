// GLSL preparation for desktop OpenGL and OpenGL ES.
//
// Desktop: a source that starts (after white space) with "#version" is taken
// as it is; any other gets "#version 410 core" and a "#line 2" so that the
// driver's line numbers still match the file. ES: the source's own version
// line is replaced by "#version 320 es", a block of highp precision
// statements and the KELMOR_GLES define, again followed by "#line 2". Uniform
// initialisers ("uniform vec3 uRow = vec3(1.0, 0.0, 0.0);") are cut out of ES
// sources line by line, only the first declaration of a line, and their
// numbers kept for the program builder.

#include "gpu/gl/ShaderCache.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ShaderCache {
namespace {

bool isWhite(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* const kPrecisionTypes[] = {"float",
                                       "int",
                                       "sampler2D",
                                       "sampler3D",
                                       "samplerCube",
                                       "sampler2DArray",
                                       "sampler2DShadow",
                                       "sampler2DArrayShadow",
                                       "samplerCubeShadow",
                                       "isampler2D",
                                       "usampler2D",
                                       "isampler3D",
                                       "usampler3D",
                                       "isampler2DArray",
                                       "usampler2DArray",
                                       "samplerCubeArray",
                                       "samplerCubeArrayShadow",
                                       "sampler2DMS",
                                       "samplerBuffer",
                                       "image2D",
                                       "iimage2D",
                                       "uimage2D",
                                       "image3D"};

const std::string& precisionBlock() {
    static const std::string block = [] {
        std::string text;
        for (const char* type : kPrecisionTypes) {
            text += "precision highp ";
            text += type;
            text += ";\n";
        }
        return text + "#define KELMOR_GLES 1\n";
    }();
    return block;
}

std::vector<float> readNumbers(const std::string& text) {
    std::vector<float> values;
    size_t j = 0;
    while (j < text.size()) {
        const char c = text[j];
        const bool next = j + 1 < text.size() && (isDigit(text[j + 1]) || text[j + 1] == '.');
        const bool starts = isDigit(c) || ((c == '-' || c == '.') && next);
        const bool glued = j > 0 && (std::isalpha(static_cast<unsigned char>(text[j - 1])) || text[j - 1] == '_');
        if (!starts || glued) {
            ++j;
            continue;
        }
        char* end = nullptr;
        const float value = std::strtof(text.c_str() + j, &end);
        const size_t stop = static_cast<size_t>(end - text.c_str());
        if (stop == j) {
            ++j;
            continue;
        }
        values.push_back(value);
        j = stop;
        while (j < text.size() && std::strchr("fFuU", text[j]) && text[j] != '\0') {
            ++j;
        }
    }
    return values;
}

// Cuts the initialisers out of `body`, line by line.
std::vector<GL::UniformInit> takeInitialisers(std::string& body) {
    std::vector<GL::UniformInit> found;
    size_t i = 0;
    while (i < body.size()) {
        while (i < body.size() && body[i] != '\n' && isWhite(body[i])) {
            ++i;
        }
        if (i >= body.size()) {
            break;
        }
        size_t lineEnd = body.find('\n', i);
        if (lineEnd == std::string::npos) {
            lineEnd = body.size();
        }
        const size_t semicolon = body.find(';', i);
        const size_t equals = body.find('=', i);
        if (body.compare(i, 8, "uniform ") == 0 && equals != std::string::npos && semicolon != std::string::npos &&
            equals < semicolon && semicolon < lineEnd) {
            std::string declaration = body.substr(i + 8, equals - (i + 8));
            while (!declaration.empty() && isWhite(declaration.back())) {
                declaration.pop_back();
            }
            const size_t firstGap = declaration.find_first_of(" \t");
            if (!declaration.empty() && firstGap != std::string::npos) {
                GL::UniformInit init;
                init.type = declaration.substr(0, firstGap);
                init.name = declaration.substr(declaration.find_last_of(" \t") + 1);
                init.values = readNumbers(body.substr(equals + 1, semicolon - equals - 1));
                body.replace(i, semicolon - i, "uniform " + declaration);
                found.push_back(std::move(init));
                lineEnd = body.find('\n', i);
                if (lineEnd == std::string::npos) {
                    lineEnd = body.size();
                }
            }
        }
        i = lineEnd + 1;
    }
    return found;
}

} // namespace

std::string adapt(const std::string& source, bool es, std::vector<GL::UniformInit>* inits) {
    size_t start = 0;
    while (start < source.size() && isWhite(source[start])) {
        ++start;
    }
    const bool hasVersion = source.size() - start >= 8 && source.compare(start, 8, "#version") == 0;
    if (!es) {
        return hasVersion ? source : "#version 410 core\n#line 2\n" + source;
    }
    std::string body;
    if (hasVersion) {
        const size_t newline = source.find('\n', start);
        if (newline != std::string::npos) {
            body = source.substr(newline + 1);
        }
    } else {
        body = source;
    }
    std::vector<GL::UniformInit> found = takeInitialisers(body);
    if (inits) {
        *inits = std::move(found);
    }
    return "#version 320 es\n" + precisionBlock() + "#line 2\n" + body;
}

} // namespace ShaderCache
