// Screenshots and pixel probes of automated runs. Every picture an automated run takes goes through one list: the
// driver and its scenarios schedule a file name for a moment of the run's clock, and at the end of each frame the
// due entries are written as PNG files into the run's folder with one line of render statistics each. The same pass
// samples the colour of chosen world points in the picture (TAVROK_PROBE), stops the run on a chosen screenshot
// (TAVROK_STOP) and opens the full map at a chosen moment. Main thread only, after the interface was drawn and
// before the frame is presented.

#include "app/automation/Automation.h"

#include "app/TavrokApp.h"
#include "core/Log.h"
#include "files/media/Picture.h"
#include "physics/Physics.h"

#include <glad/gl.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace tavrok {

ProbePixel projectProbe(const Camera& camera, const glm::vec3& point, int width, int height) {
    ProbePixel pixel;
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    const glm::vec4 clip = camera.projection(aspect) * camera.view() * glm::vec4(point, 1.0f);
    if (!(clip.w > 0.0f))
        return pixel;
    const float w = std::max(clip.w, 0.0001f);
    const double px = std::floor(width * (clip.x / w * 0.5 + 0.5));
    const double py = std::floor(height * (clip.y / w * 0.5 + 0.5));
    if (!(px > 5.0 && px < width - 6.0 && py > 5.0 && py < height - 6.0))
        return pixel;
    pixel.onScreen = true;
    pixel.x = static_cast<int>(px);
    pixel.y = static_cast<int>(py);
    return pixel;
}

glm::vec3 averageAround(const std::vector<unsigned char>& rgb, int width, int x, int y) {
    glm::vec3 sum(0.0f);
    for (int row = y - 4; row <= y + 4; ++row)
        for (int column = x - 4; column <= x + 4; ++column) {
            const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * 3;
            sum += glm::vec3(rgb[at], rgb[at + 1], rgb[at + 2]);
        }
    return sum / 81.0f;
}

void TavrokApp::placeProbes() {
    if (probesPlaced || !match || !match->physics())
        return;
    const std::optional<std::string> list = automation::variable("TAVROK_PROBE");
    if (!list)
        return;
    probesPlaced = true;
    float height = 0.0f;
    if (match->localIndex >= 0 && match->localIndex < static_cast<int>(match->fighters.size()))
        height = match->fighters[static_cast<size_t>(match->localIndex)].position.y;
    for (const glm::vec2& at : automation::parseProbeList(*list)) {
        RayHit hit;
        if (match->physics()->rayCast(glm::vec3(at.x, height + 1.0f, at.y), glm::vec3(0.0f, 1.0f, 0.0f), 60.0f,
                                      hit))
            probePoints.push_back(hit.point - glm::vec3(0.0f, 0.02f, 0.0f));
        else
            Log::print(0, "LogAutomation", "Probe at %.1f %.1f: nothing above", at.x, at.y);
    }
}

void TavrokApp::sampleProbes(const std::string& name, const std::vector<unsigned char>& rgb, int width, int height) {
    placeProbes();
    for (size_t i = 0; i < probePoints.size(); ++i) {
        const glm::vec3& point = probePoints[i];
        const ProbePixel pixel = projectProbe(camera, point, width, height);
        if (!pixel.onScreen) {
            Log::print(0, "LogAutomation", "Probe %d in %s: off screen", static_cast<int>(i), name.c_str());
            continue;
        }
        const glm::vec3 colour = averageAround(rgb, width, pixel.x, pixel.y);
        const glm::vec3 offset = point - camera.position;
        Log::print(0, "LogAutomation",
                   "Probe %d in %s: world %.1f %.1f %.1f at pixel %d %d, %.1f m away: sRGB %.0f %.0f %.0f",
                   static_cast<int>(i), name.c_str(), point.x, point.y, point.z, pixel.x, height - pixel.y - 1,
                   std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z), colour.r, colour.g,
                   colour.b);
    }
}

void TavrokApp::takeScreenshots() {
    if (mapAt >= 0.0f && mapAt <= autoClock) {
        mapOpen = true;
        mapAt = -1.0f;
    }
    const std::optional<std::string> stopAt = automation::variable("TAVROK_STOP");
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < pendingShots.size();) {
        if (pendingShots[i].time > autoClock) {
            ++i;
            continue;
        }
        const std::string name = pendingShots[i].name;
        pendingShots.erase(pendingShots.begin() + static_cast<std::ptrdiff_t>(i));

        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        rgb.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 3, 0);
        if (!rgb.empty()) {
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            Picture::writePng((fs::path(autotestFolder) / name).string(), width, height, 3, rgb.data(), true);
        }
        const Renderer::FrameStats& stats = renderer.stats;
        Log::print(0, "LogAutomation",
                   "Screenshot %s (draw calls %d, visible %d, culled %d, tris %llu, camera %.1f %.1f %.1f yaw %.1f "
                   "pitch %.1f)",
                   name.c_str(), stats.drawCalls, static_cast<int>(renderer.drawItems.size()) - stats.culled,
                   stats.culled, static_cast<unsigned long long>(stats.triangles[0] + stats.triangles[1]),
                   camera.position.x, camera.position.y, camera.position.z, camera.yaw, camera.pitch);
        if (!rgb.empty() && automation::isSet("TAVROK_PROBE"))
            sampleProbes(name, rgb, width, height);
        if (stopAt && name.find(*stopAt) != std::string::npos)
            autoQuit = true;
    }
}

} // namespace tavrok
