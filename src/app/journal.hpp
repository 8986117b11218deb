// Journal de l'application : erreur standard et un fichier tournant dans le dossier de données.
#pragma once
#include <filesystem>

namespace suite {

void configurer_journal(const std::filesystem::path& dossier_donnees);

}  // namespace suite
