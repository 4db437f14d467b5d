#pragma once
/// The frame profiler: times named stages of a frame on the processor (a
/// monotonic clock) and on the card (GL_TIME_ELAPSED queries), keeps smoothed
/// averages per stage, the smoothed frame time and the mean of the slowest
/// one percent of recent frames, and sums the stages up in one line.
///
/// One instance is a member of the OpenGL renderer; everything runs on the
/// thread that owns the GL context. Card timings are read four frames late,
/// so reading them does not wait for the card.

#include <cstdint>
#include <string>
#include <vector>

class Profiler {
public:
    /// One scope name's record.
    struct Entry {
        std::string name;
        float gpuMs = 0; ///< smoothed card time, milliseconds
        float cpuMs = 0; ///< smoothed processor time, milliseconds
        unsigned queries[4] = {0, 0, 0, 0}; ///< timer queries, one per frame slot
        bool pending[4] = {false, false, false, false}; ///< started, result not read yet
        bool open = false; ///< a scope of this name opened since the last beginFrame
    };

    /// A copy of an entry's averages for the overlay.
    struct Stage {
        std::string name;
        float gpuMs = 0;
        float cpuMs = 0;
    };

    /// Times the code in its lifetime (on the caller's stack).
    class Scope {
    public:
        Scope(Profiler& profiler, const char* name);
        /// A known entry (`index` must exist) with the given card-timing choice;
        /// no lookup and no test of `enabled`.
        Scope(Profiler& profiler, int index, bool gpu);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        Profiler* profiler = nullptr; ///< null when the profiler was off at opening
        int index = -1;
        bool gpu = false; ///< this scope started a card query
        int64_t startNs = 0; ///< monotonic clock at opening, nanoseconds

    private:
        void start();
    };

    std::vector<Entry> entries; ///< in the order of first use
    std::vector<Stage> stages; ///< snapshot taken by the last beginFrame
    int frame = 0; ///< enabled frames begun
    bool enabled = false; ///< master switch, written by the owner
    bool queryActive = false; ///< a GL_TIME_ELAPSED query is running
    std::vector<float> frameTimes; ///< last frame times, milliseconds; a ring of 600
    int frameTimeCursor = 0;
    float frameMs = 0; ///< smoothed frame time, milliseconds
    float slowFramesMs = 0; ///< mean of the slowest 1 % of frameTimes, milliseconds
    bool hasLastFrame = false;
    int64_t lastFrameNs = 0; ///< monotonic clock at the previous beginFrame, nanoseconds

    /// The entry of that exact name, appended when new.
    int entryIndex(const char* name);
    void beginFrame();
    /// Deletes every query and forgets all entries and stages.
    void releaseGpu();
    float gpuTotalMs() const;
    float cpuTotalMs() const;
    /// frameMs minus the stages' processor time; 0 when not positive.
    float untrackedMs() const;
    /// "name gpu/cpu | name gpu/cpu ..."
    std::string summary() const;
    /// Mean of the largest `fraction` of the values (at least one).
    static float meanOfLargest(std::vector<float> values, float fraction);
};
