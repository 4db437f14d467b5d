#pragma once
/// The small utilities of the online-services client, so that it depends on nothing of the engine: a log with a
/// replaceable sink, the clocks (with a replaceable steady clock for tests), JSON getters that never throw, whole
/// file reading with a size limit, an atomic file write, and checks of file and display names.
///
/// The log and the clock may be used from any thread. The sink runs on the logging thread with the log mutex held:
/// it must return quickly and must not log itself.

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace KelmorOnline {

enum class Severity : int { Info = 0, Warning = 1, Error = 2 };

/// Formats with the printf rules (cut to 1023 bytes) and hands the line to the sink, or writes it with its prefix
/// ("Warning: ", "Error: ") to standard error when no sink is set.
void log(Severity severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Replaces the sink; an empty function returns to standard error.
void setLogSink(std::function<void(Severity, const std::string&)> sink);

/// Seconds of the steady clock: the system's monotonic clock, or the clock set by `setSteadyClock`.
double steadySeconds();
/// Replaces the steady clock of the whole library (tests step time with it instead of waiting); null restores the
/// system's. The function is called from the client's worker thread too.
void setSteadyClock(double (*clock)());
/// Whole seconds since 1970-01-01 UTC.
std::int64_t unixSeconds();

/// Every byte lower-cased (C locale).
std::string toLower(std::string text);

/// Getters of a member of a JSON object: the default when the value is no object, lacks the key, or holds another
/// type. None throws.
std::string jsonString(const nlohmann::json& value, const char* key, std::size_t maxBytes,
                       const std::string& fallback = {});
bool jsonBool(const nlohmann::json& value, const char* key, bool fallback);
/// Integers as signed 64-bit (unsigned values above its range give the default); floating values cut toward zero
/// when not NaN and within -9e18 to 9e18.
std::int64_t jsonInt(const nlohmann::json& value, const char* key, std::int64_t fallback);
/// Any number strictly between -1e300 and 1e300 (not NaN).
double jsonNumber(const nlohmann::json& value, const char* key, double fallback);
bool jsonHasString(const nlohmann::json& value, const char* key);

/// Reads the whole file; false when it does not open, cannot be read, or is longer than `maxBytes` (the output
/// then keeps what was read before).
bool readFile(const std::string& path, std::string& out, std::uint64_t maxBytes);
/// Writes a temporary file beside the target, commits it to disk and renames it over the target, so the target
/// changes only once the new bytes are complete. Missing parent folders are made. On failure `error` (when given)
/// gets the reason and no temporary file is left behind.
bool writeFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr);

/// A plain file name: 1 to `maxLength` bytes of letters, digits, "-", "." and "_", not starting with ".", without
/// "..", and no device name of the other desktop system (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9).
bool isSafeFileName(const std::string& name, std::size_t maxLength);
/// Well-formed UTF-8 without control bytes and outer spaces, 2 to 24 bytes; empty when refused.
std::string cleanDisplayName(const std::string& name);
/// 32 lower-case hexadecimal digits of 16 random bytes; empty when the generator failed.
std::string randomHexId();

} // namespace KelmorOnline
