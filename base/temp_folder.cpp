/*
 * Creates a folder under a random name, with one version for Windows and one for other systems.
 * Both let the creation itself fail when the name is taken instead of looking first, so two
 * processes cannot end up with the same folder.
 */
#include "base/temp_folder.hpp"

#include <string>
#include <system_error>

#if defined(_WIN32)
#include <random>
#else
#include <stdlib.h>
#endif

#include "base/paths.hpp"

namespace vt {

#if defined(_WIN32)

std::optional<std::filesystem::path> make_private_temp_folder(const std::filesystem::path& parent,
                                                              std::string_view prefix) {
    static constexpr char LETTERS[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, so drawing names needs no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing null: 62 letters give sizeof 63 and
    // a top index of 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
    // create_directory reports an existing folder as "not created", so a name taken by another
    // process (or a link planted there) is never used: draw another one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 6; ++i) {
            name += LETTERS[pick(random)];
        }
        const std::filesystem::path folder = parent / path_from_utf8(name);
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec)) {
            return folder;
        }
        // Without an error the folder already existed and another name is worth trying; an error
        // such as a missing parent would meet every name.
        if (ec) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

#else

std::optional<std::filesystem::path> make_private_temp_folder(const std::filesystem::path& parent,
                                                              std::string_view prefix) {
    std::string pattern = path_to_utf8(parent / path_from_utf8(prefix));
    // mkdtemp needs six X's at the end and overwrites them in place, so pattern holds the real
    // name afterwards.
    pattern += "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return path_from_utf8(pattern);
}

#endif

}  // namespace vt
