// Sauvegardes : copies cohérentes de la base par la sauvegarde en ligne de SQLite, contrôle
// d'intégrité, copie vers un second dossier, rotation des copies automatiques, restauration.
// Seules les copies automatiques sont jamais supprimées, et seulement par la rotation.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "app/erreurs.hpp"
#include "app/web/requete.hpp"

namespace suite {

constexpr int GARDER_JOURS = 14;
constexpr int GARDER_MOIS = 12;

struct ErreurSauvegarde : ErreurMetier {
  using ErreurMetier::ErreurMetier;
};

std::filesystem::path dossier_sauvegardes(const std::filesystem::path& base);
// Copie la base vivante, lue par `db`, dans <prefixe>_AAAAMMJJ_HHMMSS.db ; renvoie son chemin.
std::filesystem::path sauvegarder(Connexion& db, const std::filesystem::path& base, const std::string& prefixe);
bool integre(const std::filesystem::path& chemin);
// Un avertissement, ou rien quand la copie est faite ou n'est pas demandée.
std::optional<std::string> copier_vers_second_dossier(Connexion& db, const std::filesystem::path& chemin);

struct SauvegardeFaite {
  std::filesystem::path chemin;
  std::optional<std::string> avertissement;
};
// Copie contrôlée ; une copie corrompue est supprimée et lève ErreurSauvegarde.
SauvegardeFaite faire_sauvegarde(Connexion& db, const std::filesystem::path& base, const std::string& prefixe);
void rotation(const std::filesystem::path& dossier);
// Une fois par jour local, à la première requête d'un utilisateur connecté ; n'échoue jamais.
void sauvegarde_auto_si_besoin(Requete& rq);
// Remplace tout le contenu de la base par celui du fichier, par la connexion `db`.
void restaurer_depuis(Connexion& db, const std::filesystem::path& fichier);

}  // namespace suite
