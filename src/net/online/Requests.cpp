// The generic request sender and the operations that only build a payload for it.
//
// A request takes the next id (the first is 1), is recorded as pending with its deadline before its frame is
// queued, and reaches its callback exactly once, inside `tick`: with the answer of that id, with "timeout" after
// `requestTimeout`, with "disconnected" when the connection is lost or cannot be made, or with "too_large" when
// its body cannot be framed.

#include "net/online/Client.h"

#include "net/online/Support.h"

namespace KelmorOnline {

void Client::request(const std::string& op, nlohmann::json payload, ResultCallback callback,
                     const std::string& binary) {
    ensureThread();
    if (!payload.is_object())
        payload = nlohmann::json::object();
    std::int64_t rid = ++lastRid_;
    payload["op"] = op;
    payload["rid"] = rid;
    pending_[rid] = {std::move(callback), steadySeconds() + config_.requestTimeout, op};
    std::string frame = encodeFrame(payload, binary);
    if (frame.empty()) {
        timedCalls_.push_back(
            {0, [this, rid] { failLocally(rid, "too_large", "the request is too large for the services' stream"); }});
        return;
    }
    queueFrame(std::move(frame), false);
}

void Client::failLocally(std::int64_t rid, const std::string& error, const std::string& message) {
    auto found = pending_.find(rid);
    if (found == pending_.end())
        return;
    ResultCallback callback = std::move(found->second.callback);
    pending_.erase(found);
    fail(callback, error, message);
}

void Client::listFriends(ResultCallback callback) { request("friends.list", {}, std::move(callback)); }

void Client::requestFriend(std::uint64_t user, ResultCallback callback) {
    request("friends.request", {{"user", user}}, std::move(callback));
}

void Client::requestFriendByName(const std::string& name, ResultCallback callback) {
    request("friends.request", {{"name", name}}, std::move(callback));
}

void Client::acceptFriend(std::uint64_t user, ResultCallback callback) {
    request("friends.accept", {{"user", user}}, std::move(callback));
}

void Client::rejectFriend(std::uint64_t user, ResultCallback callback) {
    request("friends.reject", {{"user", user}}, std::move(callback));
}

void Client::removeFriend(std::uint64_t user, ResultCallback callback) {
    request("friends.remove", {{"user", user}}, std::move(callback));
}

void Client::sendFriendChat(std::uint64_t user, const std::string& text, ResultCallback callback) {
    request("friends.chat", {{"user", user}, {"text", text}}, std::move(callback));
}

void Client::rename(const std::string& name, ResultCallback callback) {
    request("user.rename", {{"name", name}}, [this, callback = std::move(callback)](const Result& result) {
        if (result.ok)
            displayName_ = jsonString(result.data, "name", 64);
        if (callback)
            callback(result);
    });
}

void Client::findUsers(const std::string& name, ResultCallback callback) {
    request("user.find", {{"name", name}}, std::move(callback));
}

void Client::setPresence(const std::string& status, const std::string& activity, ResultCallback callback) {
    request("presence.set", {{"status", status}, {"activity", activity}}, std::move(callback));
}

void Client::getPresence(const std::vector<std::uint64_t>& users, ResultCallback callback) {
    request("presence.get", {{"users", users}}, std::move(callback));
}

void Client::createParty(ResultCallback callback) { request("party.create", {}, std::move(callback)); }

void Client::getParty(ResultCallback callback) { request("party.get", {}, std::move(callback)); }

void Client::leaveParty(ResultCallback callback) { request("party.leave", {}, std::move(callback)); }

void Client::inviteToParty(std::uint64_t user, ResultCallback callback) {
    request("party.invite", {{"user", user}}, std::move(callback));
}

void Client::kickFromParty(std::uint64_t user, ResultCallback callback) {
    request("party.kick", {{"user", user}}, std::move(callback));
}

void Client::promoteInParty(std::uint64_t user, ResultCallback callback) {
    request("party.promote", {{"user", user}}, std::move(callback));
}

void Client::joinParty(std::uint64_t party, ResultCallback callback) {
    request("party.join", {{"party", party}}, std::move(callback));
}

void Client::declineParty(std::uint64_t party, ResultCallback callback) {
    request("party.decline", {{"party", party}}, std::move(callback));
}

void Client::sendPartyChat(const std::string& text, ResultCallback callback) {
    request("party.chat", {{"text", text}}, std::move(callback));
}

void Client::setPartyAttributes(const nlohmann::json& attributes, ResultCallback callback) {
    request("party.set", {{"attributes", attributes}}, std::move(callback));
}

void Client::findSessions(const nlohmann::json& filter, ResultCallback callback) {
    request("session.find", filter.is_object() ? filter : nlohmann::json::object(), std::move(callback));
}

void Client::updateSession(const std::string& session, const nlohmann::json& changes, ResultCallback callback) {
    nlohmann::json payload = changes.is_object() ? changes : nlohmann::json::object();
    payload["session"] = session;
    request("session.update", std::move(payload), std::move(callback));
}

void Client::destroySession(const std::string& session, ResultCallback callback) {
    request("session.destroy", {{"session", session}}, std::move(callback));
}

void Client::inviteToSession(std::uint64_t user, const std::string& session, ResultCallback callback) {
    request("session.invite", {{"user", user}, {"session", session}}, std::move(callback));
}

void Client::startMatchmaking(const std::string& mode, const std::string& region, double skill,
                              ResultCallback callback) {
    request("match.start", {{"mode", mode}, {"region", region}, {"skill", skill}}, std::move(callback));
}

void Client::cancelMatchmaking(ResultCallback callback) { request("match.cancel", {}, std::move(callback)); }

void Client::writeStats(const nlohmann::json& stats, ResultCallback callback) {
    request("stats.write", {{"stats", stats}}, std::move(callback));
}

void Client::getStats(std::uint64_t user, ResultCallback callback) {
    nlohmann::json payload = nlohmann::json::object();
    if (user != 0)
        payload["user"] = user;
    request("stats.get", std::move(payload), std::move(callback));
}

void Client::writeLeaderboard(const std::string& board, double score, ResultCallback callback) {
    request("leaderboard.write", {{"board", board}, {"score", score}}, std::move(callback));
}

void Client::readLeaderboard(const std::string& board, std::int32_t start, std::int32_t count,
                             ResultCallback callback) {
    request("leaderboard.read", {{"board", board}, {"start", start}, {"count", count}}, std::move(callback));
}

void Client::readLeaderboardAround(const std::string& board, std::int32_t count, ResultCallback callback) {
    request("leaderboard.read", {{"board", board}, {"around", true}, {"count", count}}, std::move(callback));
}

void Client::readLeaderboardFriends(const std::string& board, ResultCallback callback) {
    request("leaderboard.read", {{"board", board}, {"friends", true}, {"count", 100}}, std::move(callback));
}

void Client::getAchievementDefinitions(ResultCallback callback) {
    request("achievements.defs", {}, std::move(callback));
}

void Client::getAchievements(ResultCallback callback) { request("achievements.get", {}, std::move(callback)); }

void Client::setAchievementProgress(const std::string& id, double progress, ResultCallback callback) {
    request("achievements.write", {{"id", id}, {"progress", progress}}, std::move(callback));
}

void Client::unlockAchievement(const std::string& id, ResultCallback callback) {
    request("achievements.unlock", {{"id", id}}, std::move(callback));
}

void Client::listCloud(ResultCallback callback) { request("cloud.list", {}, std::move(callback)); }

void Client::writeCloud(const std::string& name, const std::string& bytes, ResultCallback callback) {
    request("cloud.write", {{"name", name}}, std::move(callback), bytes);
}

void Client::readCloud(const std::string& name, ResultCallback callback) {
    request("cloud.read", {{"name", name}}, std::move(callback));
}

void Client::deleteCloud(const std::string& name, ResultCallback callback) {
    request("cloud.delete", {{"name", name}}, std::move(callback));
}

void Client::verifyTicket(const std::string& ticket, ResultCallback callback) {
    request("server.verify", {{"ticket", ticket}}, std::move(callback));
}

void Client::endMatch(const std::string& match, ResultCallback callback) {
    request("server.matchEnd", {{"match", match}}, std::move(callback));
}

void Client::monitorSnapshot(const std::string& key, ResultCallback callback) {
    request("monitor.snapshot", {{"key", key}}, std::move(callback));
}

void Client::adminShutdown(const std::string& key, ResultCallback callback) {
    request("admin.shutdown", {{"key", key}}, std::move(callback));
}

} // namespace KelmorOnline
