#pragma once
/// The K-Bucks store client: sign-in by e-mail code, checkout pages opened in the web browser, collecting paid
/// K-Bucks into the profile's wallet, and gift codes, all as HTTPS JSON requests to the store server.
///
/// The frame never waits for the network: `call` starts a thread per request that runs the curl program through
/// the process runner and puts the answer into a shared inbox; `poll`, once per frame on the main thread,
/// delivers finished requests to their callbacks in the order they finished and runs the collect schedule. The
/// sign-in token never stands in a program's argument list or a log line: curl reads the authorization header
/// from a file that only this user can read, in a private folder of the process. The application holds one
/// client and forwards its `bucks*` operations to it; the client reaches the profile, notices, sounds and the
/// web browser through `GameServices`. Everything but the request threads runs on the main thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrok {

class GameServices;
struct Profile;

/// One answer: the HTTP status (0 when no answer was obtained) and the body byte for byte.
struct BucksReply {
    int32_t status = 0;
    std::string body;
};

/// A request's callback, run on the main thread: status and body.
using BucksCallback = std::function<void(int32_t status, const std::string& body)>;

/// The game id sent with purchases, collects and codes.
inline constexpr char kBucksGame[] = "kelmor-tavrok";
/// The built-in store server (no trailing "/"); KELMOR_STORE_SERVER replaces it when set and not empty.
inline constexpr char kBucksServer[] = "https://store.kelmor.example";

/// How a request reaches the server: method, path, body (null: none) and token to the reply. Runs on the
/// request's thread.
using BucksTransport = std::function<BucksReply(const std::string& method, const std::string& path,
                                                const nlohmann::json* body, const std::string& token)>;

class BucksClient {
public:
    /// Finished requests waiting for the main thread; shared by the client and every running request.
    struct Inbox {
        std::mutex mutex;
        std::vector<std::function<void()>> done;
    };

    BucksClient(GameServices& services, Profile& profile);

    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::string token; ///< the sign-in token; empty = signed out
    std::string email; ///< the store account's e-mail address
    std::string pc; ///< the computer id: 32 lowercase hexadecimal digits
    std::string status; ///< the store screen's one-line status
    char emailInput[96] = {};
    char codeInput[12] = {};
    char giftInput[24] = {};
    bool codeSent = false;
    bool collected = false; ///< the one collect outside a payment window was made
    int32_t pending = 0; ///< requests started and not yet delivered
    float clock = 0.0f; ///< seconds of frame time given to poll
    float collectIn = 3.0f; ///< seconds until the next collect may start
    float fastUntil = 0.0f; ///< end of the payment window (a `clock` time); 0 none
    std::string profilePath; ///< the profile file; the sign-in file lies beside it
    BucksTransport transport; ///< bucksRequest (curl) when empty

    /// Starts a request on a thread of its own; `callback` runs later, once, from poll. A null body sends none.
    void call(const std::string& method, const std::string& path, const nlohmann::json& body, BucksCallback callback);
    /// Delivers finished requests, then runs the collect schedule with the frame time.
    void poll(float dt);

    void signInStart();
    void signInVerify();
    void signOut();
    /// The sign-in file: "KelmorTavrok_kelmorid.json" beside the profile file.
    std::string file() const;
    /// Writes the sign-in file (a private temporary file, then renamed over it); failures are ignored.
    void save() const;
    /// Reads the sign-in file and makes a computer id when it holds none of 32 characters.
    void load();

    void buy(int32_t pack);
    void collect();
    void redeem();

private:
    void signOutByServer();

    GameServices& services_;
    Profile& profile_;
};

/// Runs one request through curl and waits for it (request threads only).
BucksReply bucksRequest(const std::string& method, const std::string& path, const nlohmann::json* body,
                        const std::string& token);
/// The text shown for an answer the caller does not accept.
std::string bucksErrorText(int32_t status, const std::string& body);
/// Whether a checkout address may be opened: https, one of the three store hosts, "/", then only letters,
/// digits and _ - . / ? = & % # ~ +.
bool bucksAddressAllowed(const std::string& address);
/// The address rule while KELMOR_STORE_SERVER is set: any host (with a port), but only "https://" or "http://"
/// addresses of the same characters.
bool bucksTestAddressAllowed(const std::string& address);
/// Opens an address in the web browser (xdg-open, on a thread of its own); what the application's
/// GameServices::openAddress does.
void openInBrowser(const std::string& address);

} // namespace tavrok
