#include "platform/ArtWorkers.h"

// Native builds make their art on worker threads (platform/Jobs): no art
// workers.
namespace pf {

bool ArtWorkers::available() { return false; }
void ArtWorkers::request(Kind, const std::string&, bool, bool, const Done& done) { done(std::nullopt); }
size_t ArtWorkers::waiting() { return 0; }
void ArtWorkers::receive(double, size_t) {}

}  // namespace pf
