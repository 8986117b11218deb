// Le système de modules : manifestes, registre ordonné par dépendances, activation et
// désactivation, rôles proposés, garde des routes d'un module et menus.
// Le registre est écrit par charger_modules au démarrage, puis seulement lu ; l'état
// d'activation vit dans la table modules_actifs et se relit à chaque appel.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/db.hpp"
#include "app/erreurs.hpp"
#include "app/web/requete.hpp"
#include "app/web/routeur.hpp"

namespace suite {

class Application;

struct EntreeMenu {
  std::string libelle{};
  std::string endpoint{};
  std::string permission{};  // vide : visible de tous ceux qui ouvrent le module
};

struct RolePropose {
  std::string code{};
  std::string libelle{};
  std::vector<std::string> permissions{};
};

struct Manifeste {
  std::string nom{};
  std::string titre{};
  std::string version{};
  std::string icone{};
  std::string couleur{};
  std::string description{};
  std::vector<std::string> depend{};
  std::vector<std::pair<std::string, std::string>> permissions{};  // permission → libellé
  std::vector<RolePropose> roles{};
  std::vector<EntreeMenu> menu{};
  std::string entete{};  // fragment de gabarit de la barre du haut
  std::string acces{};   // vide : « <nom>.acces »
};

struct Module {
  Manifeste manifeste{};
  // Enregistre les routes (dans le groupe monté sous /<nom>), les écouteurs et les fournisseurs
  // de variables de page du module.
  std::function<void(Application&, Groupe&)> charger{};
  // Migrations : l'arbre embarqué du module, sauf dossier réel donné (modules d'essai).
  std::optional<std::filesystem::path> dossier{};
};

// Les modules installés, sous leur nom d'installation.
using ModulesInstalles = std::map<std::string, Module>;

struct ErreurModule : ErreurMetier {
  using ErreurMetier::ErreurMetier;
};

std::string acces(const Manifeste& m);
// Trie des manifestes (ou leurs copies) par la clé _sans_accent de leur titre ; à clé égale,
// l'ordre reçu (celui du registre) reste.
nlohmann::json trier_par_titre(std::vector<nlohmann::json> elements);
// Le manifeste tel que le reçoivent les gabarits (menu compris, en couples libellé/endpoint).
nlohmann::json en_json(const Manifeste& m);
bool est_actif(Connexion& db, const std::string& nom);
// Tri topologique en profondeur ; lève ErreurModule sur un cycle ou un module absent.
std::vector<std::string> ordonner(const std::vector<Manifeste>& manifestes);

// Découvre, vérifie, ordonne et monte les modules, migre les actifs, fournit `modules_menu`.
void charger_modules(Application& app, Connexion& db, ModulesInstalles installes);

std::vector<std::string> dependances(const Application& app, const std::string& nom);
// Active le module et ses dépendances inactives ; renvoie les titres des dépendances activées.
std::vector<std::string> activer(const Application& app, Connexion& db, const std::string& nom);
// Lève ErreurModule « Désactivez d'abord « {titre} » qui en dépend. » et ne change rien.
void desactiver(const Application& app, Connexion& db, const std::string& nom);
void initialiser_droits(const Application& app, Connexion& db, const std::string& nom);
void migrer_actifs(const Application& app, Connexion& db);
std::vector<std::pair<const Manifeste*, std::vector<std::pair<std::string, std::string>>>>
permissions_declarees(const Application& app, Connexion& db, bool actifs_seulement = true);

// Garde d'un module, avant celle du gestionnaire : 404 s'il est inactif, 403 si l'utilisateur
// connecté n'a pas sa permission d'accès. Lève ErreurHttp.
void garde_module(Requete& rq, const std::string& nom);
// Les entrées du menu que l'utilisateur connecté peut voir.
std::vector<EntreeMenu> menu_visible(const Requete& rq, const Manifeste& manifeste);
// La variable de page : les menus des modules actifs et ouverts, triés par titre sans accent.
nlohmann::json modules_menu(Requete& rq);
// Sur les pages d'un module qui en déclare un, son fragment de barre du haut, rendu.
std::optional<std::string> entete_module(Requete& rq, const nlohmann::json& variables);

}  // namespace suite
