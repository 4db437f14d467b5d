// Contact reports: one-way platforms, touch events and impacts.
//
// The world calls these once per step, right after collision detection, for
// the pairs of interest that started, kept or stopped touching. Each table
// has its own mutex; the main thread takes the same mutexes between steps
// (taking the queues, changing the threshold, adding and removing bodies).

#include "physics/PhysicsInternal.h"

#include <algorithm>

using namespace PhysicsDetail;

namespace {

constexpr std::size_t kMaxImpacts = 4096;
constexpr std::size_t kMaxTouchEvents = 8192;

} // namespace

bool ImpactListener::platformRule(const BodyRecord& first, const BodyRecord& second,
                                  const btPersistentManifold* manifold) {
    std::lock_guard<std::mutex> lock(platformMutex_);
    if (oneWayMargins_.empty()) {
        return false;
    }
    const auto firstMargin = oneWayMargins_.find(first.id);
    const auto secondMargin = oneWayMargins_.find(second.id);
    if (firstMargin == oneWayMargins_.end() && secondMargin == oneWayMargins_.end()) {
        return false;
    }
    const std::uint64_t key = pairKey(first.id, second.id);
    if (!manifold) {
        return disabledPairs_.count(key) != 0;
    }
    const bool platformFirst = firstMargin != oneWayMargins_.end();
    const BodyRecord& platform = platformFirst ? first : second;
    const BodyRecord& other = platformFirst ? second : first;
    const float margin = platformFirst ? firstMargin->second : secondMargin->second;

    const btManifoldPoint& contact = manifold->getContactPoint(0);
    // Bullet's normal points from the second body toward the first; ours from the first toward the second.
    btVector3 normal = -contact.m_normalWorldOnB;
    if (!platformFirst) {
        normal = -normal;
    }
    const btVector3 up = platform.body->getWorldTransform().getBasis() * btVector3(0, 1, 0);
    const btVector3 point = contact.m_positionWorldOnA;
    const btVector3 v = pointVelocity(*other.body, point) - pointVelocity(*platform.body, point);
    const float r = v.dot(up);
    const float depth = -contact.getDistance();
    if (normal.dot(up) > 0.7f && r <= 0.05f && depth <= std::max(0.0f, -r) * stepTime_ * 1.5f + (margin + 0.02f)) {
        return false;
    }
    disabledPairs_.insert(key);
    return true;
}

bool ImpactListener::contactAdded(const BodyRecord& first, const BodyRecord& second,
                                  const btPersistentManifold& manifold) {
    if (platformRule(first, second, &manifold)) {
        return true;
    }
    const btManifoldPoint& contact = manifold.getContactPoint(0);
    const btVector3 point = contact.m_positionWorldOnA;
    const btVector3 normal = -contact.m_normalWorldOnB;
    if ((first.userData | second.userData) & kReportTouches) {
        std::lock_guard<std::mutex> lock(touchMutex_);
        std::int32_t& count = touchCounts_[pairKey(first.id, second.id)];
        if (count++ <= 0 && touchEvents_.size() < kMaxTouchEvents) {
            touchEvents_.push_back(TouchEvent{first.userData, second.userData, toGlm(point), toGlm(normal), 1});
        }
    }
    const float threshold = impactThreshold_;
    if (threshold > 0.0f && ((first.userData | second.userData) & kReportImpacts)) {
        const btVector3 relative = pointVelocity(*first.body, point) - pointVelocity(*second.body, point);
        const float speed = relative.dot(normal);
        if (speed >= threshold) {
            std::lock_guard<std::mutex> lock(impactMutex_);
            if (impacts_.size() < kMaxImpacts) {
                impacts_.push_back(Impact{first.userData, second.userData, toGlm(point), toGlm(normal), speed});
            }
        }
    }
    return false;
}

bool ImpactListener::contactPersisted(const BodyRecord& first, const BodyRecord& second) {
    return platformRule(first, second, nullptr);
}

void ImpactListener::contactRemoved(std::uint32_t first, std::uint32_t second) {
    const std::uint64_t key = pairKey(first, second);
    {
        std::lock_guard<std::mutex> lock(platformMutex_);
        disabledPairs_.erase(key);
    }
    std::lock_guard<std::mutex> lock(touchMutex_);
    if (watched_.empty()) {
        return;
    }
    const auto found = touchCounts_.find(key);
    if (found == touchCounts_.end()) {
        return;
    }
    if (--found->second > 0) {
        return;
    }
    touchCounts_.erase(found);
    const auto a = watched_.find(first);
    const auto b = watched_.find(second);
    const std::uint64_t userData1 = a == watched_.end() ? 0 : a->second;
    const std::uint64_t userData2 = b == watched_.end() ? 0 : b->second;
    if ((userData1 != 0 || userData2 != 0) && touchEvents_.size() < kMaxTouchEvents) {
        touchEvents_.push_back(TouchEvent{userData1, userData2, glm::vec3(0.0f), glm::vec3(0.0f), 0});
    }
}

void ImpactListener::setImpactThreshold(float speed) {
    std::lock_guard<std::mutex> lock(impactMutex_);
    impactThreshold_ = speed > 0.0f ? speed : 0.0f;
    if (impactThreshold_ <= 0.0f) {
        impacts_.clear();
    }
}

std::vector<Impact> ImpactListener::takeImpacts() {
    std::lock_guard<std::mutex> lock(impactMutex_);
    std::vector<Impact> taken;
    taken.swap(impacts_);
    return taken;
}

std::vector<TouchEvent> ImpactListener::takeTouchEvents() {
    std::lock_guard<std::mutex> lock(touchMutex_);
    std::vector<TouchEvent> taken;
    taken.swap(touchEvents_);
    return taken;
}

void ImpactListener::watch(std::uint32_t id, std::uint64_t userData) {
    std::lock_guard<std::mutex> lock(touchMutex_);
    watched_[id] = userData;
}

void ImpactListener::forget(std::uint32_t id) {
    {
        std::lock_guard<std::mutex> lock(platformMutex_);
        oneWayMargins_.erase(id);
    }
    std::lock_guard<std::mutex> lock(touchMutex_);
    watched_.erase(id);
}

void ImpactListener::setOneWay(std::uint32_t id, float margin) {
    std::lock_guard<std::mutex> lock(platformMutex_);
    oneWayMargins_[id] = std::max(0.0f, margin);
}

bool ImpactListener::isOneWay(std::uint32_t id) const {
    return oneWayMargins_.count(id) != 0;
}

void ImpactListener::clearPlatforms() {
    std::lock_guard<std::mutex> lock(platformMutex_);
    oneWayMargins_.clear();
    disabledPairs_.clear();
}

void ImpactListener::clearTouches() {
    std::lock_guard<std::mutex> lock(touchMutex_);
    watched_.clear();
    touchCounts_.clear();
    touchEvents_.clear();
}

// ---- Physics members ----------------------------------------------------------------

void Physics::setImpactThreshold(float speed) {
    impl_->listener->setImpactThreshold(speed);
}

std::vector<Impact> Physics::takeImpacts() {
    return impl_->listener->takeImpacts();
}

std::vector<TouchEvent> Physics::takeTouchEvents() {
    return impl_->listener->takeTouchEvents();
}
