// The store client's operations: requests and their delivery, sign-in and the sign-in file, purchases, collects
// and gift codes.
//
// States: signed out (no token), code sent (an e-mailed code awaited), signed in (a token). A 401 answer to a
// checkout or a collect signs the player out. Collects are made once 3 s after start (or after a sign-in), then
// every 4 s inside a payment window (6 s after a checkout answer, until a collect credits K-Bucks or 900 s have
// passed), and once at once after an accepted gift code.

#include "game/bucks/BucksClient.h"

#include "core/JsonNumbers.h"
#include "core/JsonFile.h"
#include "core/Log.h"
#include "game/data/GameServices.h"
#include "game/data/Profile.h"
#include "store/Store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

namespace tavrok {

namespace {

using nlohmann::json;

const glm::vec4 kThanksColour{1.0f, 0.847f, 0.29f, 1.0f};
constexpr float kNoticeSeconds = 3.0f;

/// The text of an input buffer up to its first NUL (or its end).
std::string inputText(const char* buffer, size_t size) {
    size_t length = 0;
    while (length < size && buffer[length] != '\0')
        ++length;
    return std::string(buffer, length);
}

/// The body as a JSON object, or null when it is none.
json objectOf(const std::string& body) {
    json document;
    std::string error;
    if (!Json::parse(body, document, error) || !document.is_object())
        return nullptr;
    return document;
}

std::string makeComputerId() {
    std::random_device device;
    const uint64_t a = device();
    const uint64_t b = device();
    const uint64_t now = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    std::mt19937_64 generator((a << 32) ^ now ^ b);
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += "0123456789abcdef"[generator() % 16];
    return id;
}

/// Writes a private file (mode 0600) through a temporary file beside it and a rename; false on failure.
bool writePrivateSafely(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data()); // mode 0600, a name nobody holds
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t written = 0; ok && written < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        ok = n > 0;
        written += ok ? size_t(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

} // namespace

BucksClient::BucksClient(GameServices& services, Profile& profile) : services_(services), profile_(profile) {}

void BucksClient::call(const std::string& method, const std::string& path, const json& body, BucksCallback callback) {
    ++pending;
    BucksTransport send = transport ? transport : BucksTransport(bucksRequest);
    std::thread([inbox = inbox, send = std::move(send), method, path, body, hasBody = !body.is_null(), token = token,
                 callback = std::move(callback)]() mutable {
        const BucksReply reply = send(method, path, hasBody ? &body : nullptr, token);
        std::lock_guard<std::mutex> lock(inbox->mutex);
        inbox->done.push_back([callback = std::move(callback), reply] { callback(reply.status, reply.body); });
    }).detach();
}

void BucksClient::poll(float dt) {
    std::vector<std::function<void()>> done;
    {
        std::lock_guard<std::mutex> lock(inbox->mutex);
        done.swap(inbox->done);
    }
    for (auto& completion : done) {
        --pending;
        completion();
    }
    // The collect schedule.
    collectIn -= dt;
    const bool windowOpen = fastUntil > 0.0f && fastUntil > clock;
    clock += dt;
    if (!token.empty() && collectIn <= 0.0f && pending == 0) {
        if (windowOpen) {
            collectIn = 4.0f;
            collected = true;
            collect();
        } else if (!collected) {
            collectIn = 60.0f;
            collected = true;
            collect();
        }
    }
}

// --- sign-in ---------------------------------------------------------------------------------------------------

void BucksClient::signInStart() {
    const std::string address = inputText(emailInput, sizeof emailInput);
    if (address.find('@') == std::string::npos) {
        status = "Type your e-mail address";
        return;
    }
    status = "Sending the code...";
    call("POST", "/auth/start", {{"email", address}}, [this, address](int32_t answer, const std::string& body) {
        if (answer == 200) {
            codeSent = true;
            email = address;
            status = "We e-mailed you a 6-digit code";
        } else {
            status = bucksErrorText(answer, body);
        }
    });
}

void BucksClient::signInVerify() {
    const std::string code = inputText(codeInput, sizeof codeInput);
    status = "Signing in...";
    const json body = {{"code", code}, {"email", email}, {"pc", pc}, {"pc_name", "Kelmor Tavrok"}};
    call("POST", "/auth/verify", body, [this](int32_t answer, const std::string& text) {
        if (answer != 200) {
            status = bucksErrorText(answer, text);
            return;
        }
        const json document = objectOf(text);
        if (document.is_object()) {
            const auto session = document.find("session");
            if (session == document.end())
                token.clear();
            else if (session->is_string())
                token = session->get<std::string>();
            const auto address = document.find("email");
            if (session != document.end() && !session->is_string()) {
                // reading stops at a key of another type
            } else if (address != document.end() && address->is_string()) {
                email = address->get<std::string>();
            }
        }
        if (token.empty()) {
            status = "The server's answer could not be read";
            return;
        }
        save();
        codeSent = false;
        codeInput[0] = '\0';
        status = "Signed in as " + email;
        collected = false;
    });
}

void BucksClient::signOut() {
    if (!token.empty())
        call("POST", "/auth/signout", json::object(), [](int32_t, const std::string&) {});
    token.clear();
    save();
    status.clear();
}

void BucksClient::signOutByServer() {
    token.clear();
    save();
    status = "Signed out: sign in again";
}

std::string BucksClient::file() const {
    return (std::filesystem::path(profilePath).parent_path() / "KelmorTavrok_kelmorid.json").string();
}

void BucksClient::save() const {
    const json document = {{"email", email}, {"pc", pc}, {"session", token}};
    writePrivateSafely(file(), document.dump(1, ' ', false, json::error_handler_t::replace));
}

void BucksClient::load() {
    json document;
    std::string error;
    if (Json::readFile(file(), document, error) && document.is_object()) {
        // A key of another type than text reads as absent.
        const auto text = [&](const char* key) {
            const auto found = document.find(key);
            return found != document.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        token = text("session");
        email = text("email");
        pc = text("pc");
    }
    if (pc.size() != 32) {
        pc = makeComputerId();
        save();
    }
}

// --- purchases, collects and codes -----------------------------------------------------------------------------

void BucksClient::buy(int32_t pack) {
    if (token.empty()) {
        status = "Sign in with your Kelmor ID first";
        return;
    }
    status = "Opening the checkout...";
    call("POST", "/games/v1/bucks/checkout", {{"game", kBucksGame}, {"pack", pack}},
         [this](int32_t answer, const std::string& body) {
             if (answer == 401) {
                 signOutByServer();
                 return;
             }
             if (answer != 200) {
                 status = bucksErrorText(answer, body);
                 return;
             }
             const json document = objectOf(body);
             const auto url = document.is_object() ? document.find("url") : document.end();
             if (!document.is_object() || (url != document.end() && !url->is_string())) {
                 status = "The server's answer could not be read";
                 return;
             }
             const std::string address = url == document.end() ? std::string() : url->get<std::string>();
             const bool testServer = std::getenv("KELMOR_STORE_SERVER") != nullptr;
             if (bucksAddressAllowed(address) || (testServer && bucksTestAddressAllowed(address)))
                 services_.openAddress(address);
             else
                 Log::print(0, "LogGame", "Bucks: not opened (unexpected address)");
             status = "Pay in your browser - the Bucks come here by themselves";
             collectIn = 6.0f;
             fastUntil = clock + 900.0f;
         });
}

void BucksClient::collect() {
    if (token.empty())
        return;
    call("POST", "/games/v1/bucks/collect", {{"game", kBucksGame}, {"pc", pc}},
         [this](int32_t answer, const std::string& body) {
             if (answer == 401) {
                 signOutByServer();
                 return;
             }
             if (answer != 200)
                 return;
             const json document = objectOf(body);
             const auto bucks = document.is_object() ? document.find("bucks") : document.end();
             if (!document.is_object() || bucks == document.end() || !(bucks->is_number() || bucks->is_boolean()))
                 return;
             int32_t n = 0;
             if (bucks->is_boolean())
                 n = bucks->get<bool>() ? 1 : 0;
             else if (bucks->is_number_integer())
                 n = int32_t(uint32_t(bucks->get<uint64_t>())); // an integer keeps its low 32 bits
             else
                 n = Json::saturated<int32_t>(bucks->get<double>());
             if (n <= 0)
                 return;
             profile_.wallet.addBalance(n);
             services_.saveProfile();
             services_.playSound("reward", 0.8f, 1.0f);
             services_.notify("+" + Store::formatAmount(n) + " K-BUCKS  -  THANK YOU!", kThanksColour,
                              kNoticeSeconds);
             Log::print(0, "LogGame", "Kelmor Bucks: +%d from the Kelmor Store -> %lld", n,
                        static_cast<long long>(profile_.wallet.balance));
             fastUntil = 0.0f;
             status.clear();
         });
}

void BucksClient::redeem() {
    if (token.empty()) {
        status = "Sign in with your Kelmor ID first";
        return;
    }
    const std::string code = inputText(giftInput, sizeof giftInput);
    if (code.size() < 12) {
        status = "Type the whole code (QB-XXXX-XXXX-XXXX)";
        return;
    }
    status = "Checking the code...";
    call("POST", "/games/v1/bucks/redeem", {{"code", code}, {"game", kBucksGame}},
         [this](int32_t answer, const std::string& body) {
             if (answer == 200) {
                 giftInput[0] = '\0';
                 status = "Code accepted!";
                 collect();
             } else {
                 status = bucksErrorText(answer, body);
             }
         });
}

} // namespace tavrok
