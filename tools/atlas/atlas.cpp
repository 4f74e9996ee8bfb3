/*
 * Collects the baker's errors and warnings in two separate lists, each entry starting with the
 * file it concerns.
 */
#include "atlas.hpp"

namespace rundown::atlas {

void Problems::error(const std::filesystem::path& file, const std::string& message) {
    errors_.push_back(file.string() + ": " + message);
}

void Problems::warning(const std::filesystem::path& file, const std::string& message) {
    warnings_.push_back(file.string() + ": " + message);
}

}  // namespace rundown::atlas
