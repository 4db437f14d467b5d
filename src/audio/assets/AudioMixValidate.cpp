// The mix checks, in the order a person would fix things: the Master submix
// first, then each class (duplicates, missing parents and submixes, parent
// circles), then each submix (the same, plus effects this engine does not
// know). A walk up a chain of parents stops after 65 ancestors, which also
// catches a chain that runs into a circle it is not part of.

#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/AudioMix.h"

namespace {

constexpr int longestChain = 66;

template <class Entry> const Entry* findByName(const std::vector<Entry>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

/// True when walking up from `entry`'s parent comes back to it or takes 66 steps.
template <class Entry> bool isOwnAncestor(const std::vector<Entry>& entries, const Entry& entry) {
    std::string name = entry.parent;
    int steps = 0;
    while (!name.empty()) {
        if (name == entry.name || ++steps == longestChain) {
            return true;
        }
        const Entry* parent = findByName(entries, name);
        if (parent == nullptr) {
            return false;
        }
        name = parent->parent;
    }
    return false;
}

template <class Entry> bool isDuplicate(const std::vector<Entry>& entries, size_t index) {
    for (size_t i = 0; i < index; ++i) {
        if (entries[i].name == entries[index].name) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> AudioMix::validate(const AudioMix& mix) {
    std::vector<std::string> messages;
    if (mix.findSubmix("Master") == nullptr) {
        messages.emplace_back("There is no Master submix: everything plays straight to the speakers.");
    }
    for (size_t i = 0; i < mix.classes.size(); ++i) {
        const AudioMixClass& entry = mix.classes[i];
        if (isDuplicate(mix.classes, i)) {
            messages.push_back("Two sound classes are called " + entry.name + ".");
        }
        if (!entry.parent.empty() && mix.findClass(entry.parent) == nullptr) {
            messages.push_back("The class " + entry.name + " has a parent that is not there: " + entry.parent);
        }
        if (!entry.submix.empty() && mix.findSubmix(entry.submix) == nullptr) {
            messages.push_back("The class " + entry.name + " goes to a submix that is not there: " + entry.submix);
        }
        if (isOwnAncestor(mix.classes, entry)) {
            messages.push_back("The class " + entry.name + " is its own parent (through others).");
        }
    }
    for (size_t i = 0; i < mix.submixes.size(); ++i) {
        const AudioMixSubmix& submix = mix.submixes[i];
        if (isDuplicate(mix.submixes, i)) {
            messages.push_back("Two submixes are called " + submix.name + ".");
        }
        if (!submix.parent.empty() && mix.findSubmix(submix.parent) == nullptr) {
            messages.push_back("The submix " + submix.name + " has a parent that is not there: " + submix.parent);
        }
        if (isOwnAncestor(mix.submixes, submix)) {
            messages.push_back("The submix " + submix.name + " is its own parent (through others).");
        }
        for (const auto& effect : submix.effects) {
            if (Audio::findEffectDesc(effect.type) == nullptr) {
                messages.push_back("The submix " + submix.name +
                                   " has an effect this engine does not know: " + effect.type);
            }
        }
    }
    return messages;
}
