// Un serveur réel en mémoire sur 127.0.0.1, port 0, avec sa propre base dans un dossier jetable,
// déjà installée sauf demande contraire.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include "app/application.hpp"
#include "app/web/serveur.hpp"
#include "outils/dossier_temporaire.hpp"
#include "outils/navigateur.hpp"

namespace suite::test {

struct OptionsServeur {
  std::function<void(Application&)> preparer{};  // routes d'essai, avant l'écoute
  Delais delais{};
  std::optional<ModulesInstalles> modules{};     // par défaut, les modules livrés
  bool installee = true;  // société « Société d'essai » et administrateur « admin » déjà créés
};

class ServeurTest {
 public:
  explicit ServeurTest(OptionsServeur options = {});
  ~ServeurTest();
  unsigned short port() const { return serveur_->port(); }
  Navigateur navigateur() const { return Navigateur(port()); }
  Application& app() { return *app_; }
  Connexion db() const { return Connexion(config_.base); }
  const Config& config() const { return config_; }
  // L'administrateur créé par l'installation d'essai (mot de passe « secret »).
  std::string admin_id() const { return "admin-id"; }
  // Insère un utilisateur et renvoie son id (mot de passe haché au coût minimal).
  std::string creer_utilisateur(const std::string& identifiant, const std::string& role = "admin",
                                const std::string& mot_de_passe = "secret");
  // Connecte le navigateur sans passer par l'écran de connexion : la session est signée ici.
  void connecter(Navigateur& nav, const std::string& uid) const;

 private:
  DossierTemporaire dossier_;
  Config config_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<Serveur> serveur_;
};

// Un serveur dont les modules nommés sont actifs, l'administrateur connecté dans `nav`.
struct AvecModules {
  explicit AvecModules(const std::vector<std::string>& modules, OptionsServeur options = {});
  ServeurTest s;
  Navigateur nav;
};

}  // namespace suite::test
