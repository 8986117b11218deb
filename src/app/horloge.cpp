// Horloge locale, figeable pour les tests.
#include "app/horloge.hpp"

#include <ctime>
#include <mutex>

namespace suite {

namespace {

std::mutex verrou;
std::optional<std::chrono::system_clock::time_point> fige;

}  // namespace

std::chrono::system_clock::time_point maintenant() {
  // The mutex keeps maintenant and fixer_horloge from racing on fige when they run on different
  // threads.
  std::lock_guard garde(verrou);
  return fige.value_or(std::chrono::system_clock::now());
}

std::string heure_locale(const char* format, std::chrono::system_clock::time_point t) {
  const std::time_t secondes = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  // localtime_r fills a local struct, so concurrent calls do not share the static buffer used by
  // localtime.
  localtime_r(&secondes, &local);
  char texte[64];
  // strftime returns 0 when the text does not fit in 64 bytes, which yields an empty string.
  return std::string(texte, std::strftime(texte, sizeof texte, format, &local));
}

std::string aujourdhui() { return heure_locale("%Y-%m-%d"); }

void fixer_horloge(std::optional<std::chrono::system_clock::time_point> instant) {
  std::lock_guard garde(verrou);
  fige = instant;
}

}  // namespace suite
