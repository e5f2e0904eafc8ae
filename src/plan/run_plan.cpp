// Planning the run's outputs from names: every input's targets reserved in order in hash maps
// of normalised paths and file identities; a UDIM family is found from any of its members by
// the places where a tile number can stand in a name.
#include "plan/run_plan.h"

#include <optional>
#include <unordered_map>

#include "plan/output_name.h"
#include "plan/texture_source.h"
#include "platform/platform.h"
#include "read/input_format.h"

namespace ostrel {
namespace {

constexpr int kFirstTile = 1001;
constexpr int kLastTile = 1999;

struct IdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept {
        return std::hash<std::uint64_t>()(id.volume * 0x9E3779B97F4A7C15u ^ id.index);
    }
};

// A family as one key: its normalised prefix and suffix.
std::string family_key(std::string_view prefix, std::string_view suffix) {
    std::string key(prefix);
    key += '\0';
    key += suffix;
    return key;
}

// The image names one input takes: one name, or a family of tile names.
struct Targets {
    std::string single;                // normalised; empty for a family or when exempt
    std::optional<FileIdentity> identity;  // of the single target, when it exists
    std::string shown;                 // the name as the input's images would be named
    std::optional<NameFamily> family;  // normalised
    NameFamily shown_family;
    // A mesh's parts: any name between the prefix and the suffix (normalised), known only once
    // the file is read.
    std::optional<NameFamily> parts;
    NameFamily shown_parts;
};

// Whether the name is one a family of parts could give: prefix, ".", something, suffix.
bool part_of(const NameFamily& parts, std::string_view name) {
    return name.size() >= parts.prefix.size() + 2 + parts.suffix.size() &&
           name.substr(0, parts.prefix.size()) == parts.prefix &&
           name[parts.prefix.size()] == '.' &&
           name.substr(name.size() - parts.suffix.size()) == parts.suffix;
}

// The family with its folder normalised; a suffix with a separator in it is kept as it is.
NameFamily normalised_family(const NameFamily& family) {
    for (const char c : family.suffix) {
        if (is_path_separator(c)) return family;
    }
    std::string tail = ".";
    tail += std::to_string(kFirstTile);
    tail += family.suffix;
    const std::string first = normalised_path(family.member(kFirstTile));
    if (first.size() < tail.size()) return family;
    const std::size_t number_at = first.size() - tail.size();
    return {first.substr(0, number_at), first.substr(number_at + 5)};
}

// Every family key a name could belong to: split where "." and a tile number stand.
template <typename Visit>
bool any_family_split(const std::string& name, Visit visit) {
    for (std::size_t i = 0; i + 5 <= name.size(); ++i) {
        if (name[i] != '.' || name[i + 1] != '1') continue;
        int number = 0;
        bool digits = true;
        for (std::size_t k = 1; k <= 4; ++k) {
            const char c = name[i + k];
            digits = digits && c >= '0' && c <= '9';
            number = number * 10 + (c - '0');
        }
        if (!digits || number < kFirstTile || number > kLastTile) continue;
        if (visit(family_key(std::string_view(name).substr(0, i),
                             std::string_view(name).substr(i + 5)))) {
            return true;
        }
    }
    return false;
}

// "a layout" or "a mesh": what a later run would read a file of this name as.
std::string read_as(std::string_view path) {
    return is_mesh_input(path.substr(last_component_start(path))) ? "a mesh" : "a layout";
}

bool named_like_an_input(std::string_view path) {
    return could_be_read_as_input(path.substr(last_component_start(path)));
}

// Whether -o takes every image in turn without replacing anything: standard output, a device
// or a FIFO.
bool output_exempt(const ConversionOptions& options) {
    const std::string& o = options.output_path;
    if (o == "-") return true;
    PathInfo info;
    return !o.empty() && inspect_path(o.c_str(), &info) && info.exists && !info.regular;
}

// The targets the input's name gives under the options (image_plan names them); none when -o
// is exempt.
Targets targets_of(const std::string& path, const ConversionOptions& options, bool exempt) {
    Targets targets;
    if (exempt) return targets;
    if (is_mesh_input(path)) {
        // Its single image's name, and every name its parts could take (tiles included).
        targets.shown_parts = part_targets(path, options);
        targets.parts = normalised_family(targets.shown_parts);
        if (options.udim) return targets;
    } else if (options.udim) {
        targets.shown_family = tile_targets(path, options);
        targets.family = normalised_family(targets.shown_family);
        return targets;
    }
    targets.shown = image_target(path, options);
    targets.single = normalised_path(targets.shown);
    PathInfo info;
    if (inspect_path(targets.shown.c_str(), &info) && info.exists) {
        if (!info.regular) {
            targets.single.clear();  // a device or a FIFO: written directly, never replaced
            return targets;
        }
        targets.identity = info.identity;
    }
    return targets;
}

class Reservations {
public:
    explicit Reservations(const std::vector<std::string>& inputs) : inputs_(inputs) {}

    // The input's number in the run when the path names one of the run's inputs.
    std::optional<std::size_t> input_named(const std::string& normal,
                                           const std::optional<FileIdentity>& identity) const {
        if (identity) {
            const auto found = input_identities_.find(*identity);
            if (found != input_identities_.end()) return found->second;
        }
        const auto found = input_names_.find(normal);
        if (found != input_names_.end()) return found->second;
        return std::nullopt;
    }

    // Remembers input n as an input of the run; false when it was named before.
    bool add_input(std::size_t n) {
        const std::string normal = normalised_path(inputs_[n]);
        PathInfo info;
        std::optional<FileIdentity> identity;
        if (inspect_path(inputs_[n].c_str(), &info) && info.exists) identity = info.identity;
        if (input_named(normal, identity)) return false;
        input_names_.emplace(normal, n);
        if (identity) input_identities_.emplace(*identity, n);
        return true;
    }

    // Remembers a -under texture, which no image may overwrite: one file, or with -udim and
    // -under auto a family of tile textures.
    void add_texture(const std::string& shown) {
        const std::size_t t = textures_.size();
        textures_.push_back(shown);
        PathInfo info;
        if (inspect_path(shown.c_str(), &info) && info.exists) {
            texture_identities_.emplace(info.identity, t);
        }
        texture_names_.emplace(normalised_path(shown), t);
    }
    void add_texture_family(const NameFamily& shown) {
        const NameFamily family = normalised_family(shown);
        textures_.push_back(shown.member(kFirstTile));
        texture_families_.emplace(family_key(family.prefix, family.suffix), textures_.size() - 1);
    }

    // The -under texture that the target lands on, as its name is shown, or null.
    const std::string* texture_named(const std::string& normal,
                                     const std::optional<FileIdentity>& identity) const {
        if (identity) {
            const auto found = texture_identities_.find(*identity);
            if (found != texture_identities_.end()) return &textures_[found->second];
        }
        const auto found = texture_names_.find(normal);
        if (found != texture_names_.end()) return &textures_[found->second];
        const std::string* family = nullptr;
        any_family_split(normal, [&](const std::string& key) {
            const auto member = texture_families_.find(key);
            if (member != texture_families_.end()) family = &textures_[member->second];
            return family != nullptr;
        });
        return family;
    }

    // Why input n may not write its targets, or an empty string.
    std::string refusal(std::size_t n, const Targets& targets) const {
        const std::string& path = inputs_[n];
        if (const std::string texture = texture_refusal(path, targets); !texture.empty()) {
            return texture;
        }
        if (targets.family) return family_refusal(path, targets);
        if (targets.parts) {
            const std::string refused = parts_refusal(path, targets);
            if (!refused.empty()) return refused;
        }
        if (targets.single.empty()) return "";
        if (const auto input = input_named(targets.single, targets.identity)) {
            return its_image(path, targets.shown) + " would overwrite the input " +
                   printable(inputs_[*input]);
        }
        if (const auto owner = single_owner(targets)) {
            return its_image(path, targets.shown) + " would overwrite the image of " +
                   printable(inputs_[*owner]);
        }
        if (named_like_an_input(targets.shown)) {
            return its_image(path, targets.shown) + " would be read as " + read_as(targets.shown);
        }
        return "";
    }

    void reserve(std::size_t n, const Targets& targets) {
        if (targets.parts) parts_.push_back({*targets.parts, n});
        if (targets.family) {
            families_.emplace(family_key(targets.family->prefix, targets.family->suffix), n);
        } else if (!targets.single.empty()) {
            names_.emplace(targets.single, n);
            if (targets.identity) identities_.emplace(*targets.identity, n);
        }
    }

private:
    // Why the input's images would land on a -under texture, or an empty string.
    std::string texture_refusal(const std::string& path, const Targets& targets) const {
        if (!targets.family) {
            if (targets.single.empty()) return "";
            const std::string* texture = texture_named(targets.single, targets.identity);
            if (texture == nullptr) return "";
            return its_image(path, targets.shown) + " would overwrite the -under texture " +
                   printable(*texture);
        }
        const NameFamily& family = *targets.family;
        const std::string key = family_key(family.prefix, family.suffix);
        if (texture_families_.count(key) != 0) {
            return its_image(path, targets.shown_family.member(kFirstTile)) +
                   " would overwrite the -under texture " +
                   printable(textures_[texture_families_.at(key)]);
        }
        for (const auto& [normal, t] : texture_names_) {
            if (any_family_split(normal, [&](const std::string& k) { return k == key; })) {
                return its_image(path, member_named(targets, normal)) +
                       " would overwrite the -under texture " + printable(textures_[t]);
            }
        }
        return "";
    }

    static std::string its_image(const std::string& path, const std::string& target) {
        return printable(path) + ": its image " + printable(target);
    }

    std::optional<std::size_t> single_owner(const Targets& targets) const {
        if (targets.identity) {
            const auto found = identities_.find(*targets.identity);
            if (found != identities_.end()) return found->second;
        }
        const auto found = names_.find(targets.single);
        if (found != names_.end()) return found->second;
        if (const auto parts = parts_owner(targets.single)) return parts;
        std::optional<std::size_t> owner;
        any_family_split(targets.single, [&](const std::string& key) {
            const auto family = families_.find(key);
            if (family != families_.end()) owner = family->second;
            return owner.has_value();
        });
        return owner;
    }

    std::string family_refusal(const std::string& path, const Targets& targets) const {
        const NameFamily& family = *targets.family;
        const std::string key = family_key(family.prefix, family.suffix);
        for (const auto& [normal, n] : input_names_) {
            if (any_family_split(normal, [&](const std::string& k) { return k == key; })) {
                return its_image(path, member_named(targets, normal)) +
                       " would overwrite the input " + printable(inputs_[n]);
            }
        }
        for (int tile = kFirstTile; tile <= kLastTile; ++tile) {
            const std::string member = family.member(tile);
            std::optional<std::size_t> owner = parts_owner(member);
            const auto single = names_.find(member);
            if (single != names_.end()) owner = single->second;
            any_family_split(member, [&](const std::string& k) {
                const auto found = families_.find(k);
                if (found != families_.end()) owner = found->second;
                return owner.has_value();
            });
            if (owner) {
                return its_image(path, targets.shown_family.member(tile)) +
                       " would overwrite the image of " + printable(inputs_[*owner]);
            }
        }
        if (named_like_an_input(targets.shown_family.member(kFirstTile))) {
            return its_image(path, targets.shown_family.member(kFirstTile)) +
                   " would be read as " + read_as(targets.shown_family.member(kFirstTile));
        }
        return "";
    }

    // The earlier mesh whose parts could take this name.
    std::optional<std::size_t> parts_owner(std::string_view normal) const {
        for (const auto& [parts, n] : parts_) {
            if (part_of(parts, normal)) return n;
        }
        return std::nullopt;
    }

    // Why a mesh's parts may not be written: an input of the run, or an earlier image, has a
    // name they could take, or an earlier mesh's parts take the same names.
    std::string parts_refusal(const std::string& path, const Targets& targets) const {
        const NameFamily& parts = *targets.parts;
        const auto shown = [&](const std::string& normal) {
            // The part's name as the input's images would spell it.
            return targets.shown_parts.prefix +
                   normal.substr(parts.prefix.size(), normal.size() - parts.prefix.size() -
                                                          parts.suffix.size()) +
                   targets.shown_parts.suffix;
        };
        for (const auto& [normal, n] : input_names_) {
            if (part_of(parts, normal)) {
                return its_image(path, shown(normal)) + " would overwrite the input " +
                       printable(inputs_[n]);
            }
        }
        for (const auto& [normal, n] : names_) {
            if (part_of(parts, normal)) {
                return its_image(path, shown(normal)) + " would overwrite the image of " +
                       printable(inputs_[n]);
            }
        }
        for (const auto& [key, n] : families_) {
            const std::size_t split = key.find('\0');
            const NameFamily tiles{key.substr(0, split), key.substr(split + 1)};
            for (int tile = kFirstTile; tile <= kLastTile; ++tile) {
                const std::string member = tiles.member(tile);
                if (part_of(parts, member)) {
                    return its_image(path, shown(member)) + " would overwrite the image of " +
                           printable(inputs_[n]);
                }
            }
        }
        for (const auto& [other, n] : parts_) {
            if (other.prefix == parts.prefix && other.suffix == parts.suffix) {
                return printable(path) + ": its images " +
                       printable(targets.shown_parts.member("*")) +
                       " would overwrite the images of " + printable(inputs_[n]);
            }
        }
        return "";
    }

    // The member of the input's family, as its images are named, that lands on `normal`.
    static std::string member_named(const Targets& targets, const std::string& normal) {
        for (int tile = kFirstTile; tile <= kLastTile; ++tile) {
            if (targets.family->member(tile) == normal) return targets.shown_family.member(tile);
        }
        return targets.shown_family.member(kFirstTile);
    }

    const std::vector<std::string>& inputs_;
    std::unordered_map<std::string, std::size_t> input_names_;
    std::unordered_map<FileIdentity, std::size_t, IdentityHash> input_identities_;
    std::unordered_map<std::string, std::size_t> names_;
    std::unordered_map<FileIdentity, std::size_t, IdentityHash> identities_;
    std::unordered_map<std::string, std::size_t> families_;
    struct Parts {
        NameFamily names;
        std::size_t input;
    };
    std::vector<Parts> parts_;
    std::vector<std::string> textures_;  // as their names are shown
    std::unordered_map<std::string, std::size_t> texture_names_;
    std::unordered_map<FileIdentity, std::size_t, IdentityHash> texture_identities_;
    std::unordered_map<std::string, std::size_t> texture_families_;
};

// Reserves the -under textures of the run: the explicit file, or each input's auto texture (a
// family of tile textures with -udim).
void reserve_textures(const std::vector<std::string>& inputs, const std::vector<bool>& converted,
                      const ConversionOptions& options, Reservations* reservations) {
    const UnderOption& under = options.under;
    if (under.mode == UnderOption::Mode::kFile) {
        reservations->add_texture(under.file);
        return;
    }
    if (under.mode != UnderOption::Mode::kAuto) return;
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        // A mesh's textures are named by its materials, known once it is read.
        if (!converted[n] || inputs[n] == "-" || is_mesh_input(inputs[n])) continue;
        std::string_view before;
        std::string_view after;
        if (options.udim && split_input_ending(inputs[n], &before, &after)) {
            reservations->add_texture_family(
                {std::string(before), ".dds" + std::string(after)});
        } else if (!options.udim) {
            reservations->add_texture(auto_texture_name(inputs[n], 0));
        }
    }
}

}  // namespace

std::string refuse_output_name(const ConversionOptions& options, bool whole_folder) {
    const std::string& o = options.output_path;
    if (o.empty() || o == "-" || !named_like_an_input(o)) return "";
    return printable(o) + (whole_folder ? ": not used as the -o file of a whole folder"
                                        : ": not used as the -o file") +
           (read_as(o) == "a mesh" ? ": a name that ends as a mesh's would be read as a mesh"
                                   : ": a name that contains .dds.csv would be read as a layout");
}

RunPlan plan_run(const std::vector<std::string>& inputs, const ConversionOptions& options,
                 bool check_output) {
    Reservations reservations(inputs);
    RunPlan run;
    run.inputs.resize(inputs.size());
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        PlannedInput& planned = run.inputs[n];
        planned.path = inputs[n];
        if (reservations.add_input(n)) {
            ++run.distinct;
        } else {
            planned.convert = false;
            planned.note = printable(inputs[n]) + ": named more than once, converted once";
        }
    }
    std::vector<bool> converted(inputs.size());
    for (std::size_t n = 0; n < inputs.size(); ++n) converted[n] = run.inputs[n].convert;
    reserve_textures(inputs, converted, options, &reservations);
    const bool exempt = output_exempt(options);
    if (check_output && !exempt && !options.output_path.empty()) {
        // -o may name no input of the run, as the files they are.
        const std::string& o = options.output_path;
        PathInfo info;
        std::optional<FileIdentity> identity;
        if (inspect_path(o.c_str(), &info) && info.exists) identity = info.identity;
        if (const auto input = reservations.input_named(normalised_path(o), identity)) {
            run.output_refusal = printable(o) + ": not used as the -o file: it is the input " +
                                 printable(inputs[*input]);
        } else if (const std::string* texture =
                       reservations.texture_named(normalised_path(o), identity)) {
            run.output_refusal = printable(o) +
                                 ": not used as the -o file: it is the -under texture " +
                                 printable(*texture);
        }
    }
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        PlannedInput& planned = run.inputs[n];
        if (!planned.convert) continue;
        const Targets targets = targets_of(inputs[n], options, exempt);
        planned.refusal = reservations.refusal(n, targets);
        if (!planned.refusal.empty()) {
            planned.convert = false;
            continue;
        }
        reservations.reserve(n, targets);
    }
    return run;
}

}  // namespace ostrel
