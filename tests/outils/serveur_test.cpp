// Montage du serveur d'essai.
#include "outils/serveur_test.hpp"

#include <sodium.h>

#include <chrono>

#include "app/web/session.hpp"

namespace suite::test {

// The steps run in a set order. The config is read first, so the base lives in the temporary
// folder. The app is then built and prepared, and the seed rows are written. Only after that does
// the server start listening, so test routes and data exist before any request can arrive.
ServeurTest::ServeurTest(OptionsServeur options) {
  // The config reader asks for values by name, and this lambda answers only SUITE_DATA_DIR and
  // SUITE_THREADS; every other name gets null. The thread_local string keeps the returned pointer
  // valid after the lambda returns.
  config_ = lire_config([this](const char* nom) -> const char* {
    static thread_local std::string dossier;
    dossier = dossier_.chemin().string();
    if (std::string(nom) == "SUITE_DATA_DIR") return dossier.c_str();
    if (std::string(nom) == "SUITE_THREADS") return "4";
    return nullptr;
  });
  app_ = options.modules ? create_app(config_, std::move(*options.modules)) : create_app(config_);
  if (options.preparer) options.preparer(*app_);
  if (options.installee) {
    auto base = db();
    base.executer("INSERT INTO societe (id, raison_sociale) VALUES (1, 'Société d''essai')");
    base.commit();
    // creer_utilisateur("admin") builds the id "admin-id", which is exactly what admin_id()
    // returns.
    creer_utilisateur("admin");
  }
  // Port 0 lets the system pick a free port, which port() reads back; each raw request is handed
  // to the application.
  serveur_ = std::make_unique<Serveur>("127.0.0.1", 0, config_.threads,
                                       [this](RequeteBrute&& r) { return app_->traiter(std::move(r)); },
                                       options.delais);
  serveur_->demarrer();
}

// The server is stopped explicitly, so its threads stop calling into app_.
ServeurTest::~ServeurTest() { serveur_->arreter(); }

std::string ServeurTest::creer_utilisateur(const std::string& identifiant, const std::string& role,
                                           const std::string& mot_de_passe) {
  // The minimal Argon2 limits keep user creation fast in tests; a non-zero return from libsodium
  // becomes an exception.
  char empreinte[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(empreinte, mot_de_passe.data(), mot_de_passe.size(), crypto_pwhash_OPSLIMIT_MIN,
                        crypto_pwhash_MEMLIMIT_MIN) != 0)
    throw std::runtime_error("argon2id indisponible");
  auto base = db();
  // The id is derived from the login, so "bob" gives "bob-id".
  auto id = identifiant + "-id";
  base.executer("INSERT INTO utilisateurs (id, identifiant, nom_complet, mot_de_passe, role) "
                "VALUES (?, ?, ?, ?, ?)",
                {id, identifiant, "Nom de " + identifiant, std::string(empreinte), role});
  base.commit();
  return id;
}

void ServeurTest::connecter(Navigateur& nav, const std::string& uid) const {
  nlohmann::json session = {{"uid", uid}, {"_permanente", true}};
  // The signed session goes into the "session" cookie, so the browser's next request is already
  // authenticated.
  nav.cookies["session"] = signer_session(session, config_.cle_secrete, config_.duree_session,
                                          std::chrono::system_clock::now());
}

// s is declared before nav, so it is built first and nav receives its port.
AvecModules::AvecModules(const std::vector<std::string>& modules, OptionsServeur options)
    : s(std::move(options)), nav(s.navigateur()) {
  auto db = s.db();
  for (const auto& m : modules) activer(s.app(), db, m);
  s.connecter(nav, s.admin_id());
}

}  // namespace suite::test
