// L'horloge locale du serveur : « aujourd'hui » des services et des formulaires, noms des
// sauvegardes, jour de la sauvegarde automatique. Les tests peuvent la fixer.
#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace suite {

std::chrono::system_clock::time_point maintenant();
// Heure locale selon `format` de strftime.
std::string heure_locale(const char* format, std::chrono::system_clock::time_point t = maintenant());
// YYYY-MM-DD, en heure locale.
std::string aujourdhui();
// Pour les tests : fige l'horloge (nullopt la libère).
void fixer_horloge(std::optional<std::chrono::system_clock::time_point> instant);

}  // namespace suite
