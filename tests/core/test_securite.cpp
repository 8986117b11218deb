// Sécurité à travers le vrai serveur : jeton de formulaire, cookie de session, gardes, audit.
#include <gtest/gtest.h>

#include <chrono>

#include "app/core/securite.hpp"
#include "app/web/session.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::Navigateur;
using test::ServeurTest;

// Wraps plain text in a response so that each guarded handler's output can be recognised in the
// assertions.
Reponse texte(const std::string& t) {
  Reponse r;
  r.corps = t;
  return r;
}

// Registers one route per kind of guard (permission, login, role, none) under /epicerie, all
// served by the real server. /formulaire writes the session's form token into a csrf input, which
// the test browser reads back. /ecrire writes one audit row and one flash message, then redirects.
void routes_gardees(Application& app) {
  Groupe(app.routeur(), "epicerie", "/epicerie", "")
      .route("GET", "/ventes", "ventes", [](Requete&) { return texte("ventes"); },
             permission_requise({"epicerie.acces"}))
      .route("GET", "/libre", "libre", [](Requete&) { return texte("libre"); }, login_requis())
      .route("GET", "/admin", "admin", [](Requete&) { return texte("admin"); }, role_requis({ADMIN}))
      .route("GET", "/formulaire", "formulaire",
             [](Requete& rq) { return texte("<input name=\"csrf\" value=\"" + jeton_csrf(rq) + "\">"); })
      .route("POST", "/ecrire", "ecrire", [](Requete& rq) {
        // The audit row is the visible side effect: tests count rows in journal_audit to learn
        // whether the POST handler ran past the token check.
        audit(rq, "essai", "détail");
        rq.flash("ok", "Enregistré.");
        return redirection("/epicerie/formulaire");
      });
}

// Each rejected case uses a fresh browser that has already loaded the form. The session and its
// token therefore exist, and only the submitted token differs between cases.
TEST(Csrf, JetonAbsentVideOuDUneAutreSessionRefuse) {
  ServeurTest s({.preparer = routes_gardees});
  auto autre = s.navigateur();
  autre.get("/epicerie/formulaire");
  const auto FORMULAIRE = Entetes{{"Content-Type", "application/x-www-form-urlencoded"}};
  // "autre session" sends a genuine token taken from another browser, so a well-formed token alone
  // is not enough; it must belong to the requesting session. These bodies go through requete,
  // which, unlike post, never adds a csrf field.
  const std::pair<const char*, std::string> cas[] = {
      {"absent", "nom=x"}, {"vide", "nom=x&csrf="}, {"autre session", "csrf=" + autre.csrf()},
      {"faux", "csrf=x"}};
  for (const auto& [nom, corps] : cas) {
    auto nav = s.navigateur();
    nav.get("/epicerie/formulaire");
    auto p = nav.requete("POST", "/epicerie/ecrire", corps, FORMULAIRE);
    EXPECT_EQ(p.statut, 400) << nom;
    EXPECT_NE(p.corps.find(MESSAGE_FORMULAIRE_EXPIRE), std::string::npos) << nom;
  }
  // Zero audit rows after the four cases shows the handler never ran for any rejected token.
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM journal_audit"), 0);

  auto nav = s.navigateur();
  nav.get("/epicerie/formulaire");
  // post inserts the token captured from the form page, so this request passes, redirects with 302
  // and adds exactly one audit row.
  EXPECT_EQ(nav.post("/epicerie/ecrire", {}).statut, 302);
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM journal_audit"), 1);
}

TEST(Audit, SansUtilisateurLaColonneEstNulle) {
  ServeurTest s({.preparer = routes_gardees});
  auto nav = s.navigateur();
  nav.get("/epicerie/formulaire");
  nav.post("/epicerie/ecrire", {});
  // The POST came from an anonymous session, so the row is expected to have no user.
  auto ligne = s.db().ligne("SELECT utilisateur, action, detail, horodatage FROM journal_audit");
  ASSERT_TRUE(ligne);
  EXPECT_TRUE((*ligne)["utilisateur"].is_null());
  EXPECT_EQ((*ligne)["action"], "essai");
  EXPECT_EQ((*ligne)["detail"], "détail");
  // Only the timestamp's length is checked: 19 characters fits the "YYYY-MM-DD HH:MM:SS" layout.
  EXPECT_EQ((*ligne)["horodatage"].get<std::string>().size(), 19u);
}

TEST(Gardes, RedirectionsEt403) {
  ServeurTest s({.preparer = routes_gardees});
  auto anonyme = s.navigateur();
  auto p = anonyme.get("/epicerie/ventes?statut=annulee");
  EXPECT_EQ(p.statut, 302);
  // The query string is dropped from suivant; only the path of the requested page is kept.
  EXPECT_EQ(p.location(), "/connexion?suivant=/epicerie/ventes");
  EXPECT_EQ(anonyme.get("/epicerie/libre").location(), "/connexion?suivant=/epicerie/libre");
  // The role guard also sends an anonymous visitor to the login page rather than answering 403.
  EXPECT_EQ(anonyme.get("/epicerie/admin").statut, 302);

  auto db = s.db();
  // The role 'vide' gets no permission rows, so a logged-in user without the permission can be
  // shown to receive 403 instead of a redirect.
  db.executer("INSERT INTO roles (code, libelle) VALUES ('caissier', 'Caissier'), ('vide', 'Sans droit')");
  db.executer("INSERT INTO role_permissions VALUES ('caissier', 'epicerie.acces')");
  db.commit();
  struct Cas {
    std::string role, cible;
    int statut;
  };
  const Cas cas[] = {
      {"admin", "/epicerie/ventes", 200},  // aucune ligne de role_permissions pour admin
      {"admin", "/epicerie/admin", 200},   {"caissier", "/epicerie/ventes", 200},
      {"caissier", "/epicerie/admin", 403}, {"vide", "/epicerie/ventes", 403},
      {"vide", "/epicerie/libre", 200},
  };
  for (const auto& c : cas) {
    auto nav = s.navigateur();
    // substr(10) skips the ten characters of "/epicerie/". For example, caissier on
    // "/epicerie/ventes" becomes user "u_caissierventes", so every case creates a distinct login.
    s.connecter(nav, c.role == ADMIN ? s.admin_id() : s.creer_utilisateur("u_" + c.role + c.cible.substr(10), c.role));
    EXPECT_EQ(nav.get(c.cible).statut, c.statut) << c.role << " " << c.cible;
  }
}

TEST(Session, UtilisateurDesactiveDeconnecteALaRequeteSuivante) {
  ServeurTest s({.preparer = routes_gardees});
  auto nav = s.navigateur();
  s.connecter(nav, s.creer_utilisateur("bob"));
  EXPECT_EQ(nav.get("/epicerie/libre").statut, 200);
  auto db = s.db();
  // Every user is deactivated between two requests. The next request is then redirected, so the
  // active flag is checked on each request, not only at login.
  db.executer("UPDATE utilisateurs SET actif = 0");
  db.commit();
  auto p = nav.get("/epicerie/libre");
  EXPECT_EQ(p.statut, 302);
  EXPECT_EQ(nav.cookies.count("session"), 0u);  // toute la session est effacée
}

TEST(Session, CookiesAbimesFalsifiesOuEchusSontAnonymes) {
  ServeurTest s({.preparer = routes_gardees});
  auto uid = s.creer_utilisateur("carla");
  auto maintenant = std::chrono::system_clock::now();
  // The lifetime is 28800 s, which is 8 h. The expired cookie is signed 9 h in the past, so it ran
  // out one hour ago.
  auto bon = signer_session({{"uid", uid}}, s.config().cle_secrete, 28800, maintenant);
  auto echu = signer_session({{"uid", uid}}, s.config().cle_secrete, 28800, maintenant - std::chrono::hours(9));
  auto autre_cle = signer_session({{"uid", uid}}, "une autre clé", 28800, maintenant);
  auto falsifie = bon;
  // Changes the fourth character of the payload, picking B when it was A so that the value always
  // differs from the signed one.
  falsifie[3] = falsifie[3] == 'A' ? 'B' : 'A';
  // "signature seule" keeps a valid signature with an empty payload. "énorme" sends a 6000-byte
  // payload, and "pas du base64" has a dot but cannot be decoded.
  const std::pair<const char*, std::string> cas[] = {
      {"échu", echu},
      {"autre clé", autre_cle},
      {"charge modifiée", falsifie},
      {"tronqué", bon.substr(0, bon.size() / 2)},
      {"sans point", "abcdef"},
      {"pas du base64", "@@@.###"},
      {"signature seule", "." + bon.substr(bon.find('.') + 1)},
      {"énorme", std::string(6000, 'a') + "." + std::string(50, 'b')},
      {"vide", ""},
  };
  for (const auto& [nom, valeur] : cas) {
    auto nav = s.navigateur();
    nav.cookies["session"] = valeur;
    // Each bad cookie must simply count as anonymous, so the login-guarded page redirects instead
    // of failing.
    EXPECT_EQ(nav.get("/epicerie/libre").statut, 302) << nom;
  }
  auto nav = s.navigateur();
  nav.cookies["session"] = bon;
  EXPECT_EQ(nav.get("/epicerie/libre").statut, 200);
}

TEST(Session, CookieHttpOnlyLaxEtRenouvelleQuandPermanent) {
  ServeurTest s({.preparer = routes_gardees});
  auto nav = s.navigateur();
  auto p = nav.get("/epicerie/formulaire");
  auto cookie = p.entete("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos);
  EXPECT_NE(cookie.find("Path=/"), std::string::npos);
  EXPECT_EQ(cookie.find("Max-Age"), std::string::npos);  // pas encore permanente
  // A second request that leaves the session untouched sends no Set-Cookie header at all.
  EXPECT_EQ(nav.get("/epicerie/formulaire").entete("Set-Cookie"), "");  // inchangée

  s.connecter(nav, s.creer_utilisateur("dina"));
  // After login the session is made permanent, and an ordinary request sends the cookie back with
  // an 8-hour Max-Age.
  EXPECT_NE(nav.get("/epicerie/libre").entete("Set-Cookie").find("Max-Age=28800"), std::string::npos);
}

TEST(Flash, AfficheUneSeuleFois) {
  ServeurTest s({.preparer = routes_gardees});
  auto nav = s.navigateur();
  nav.get("/epicerie/formulaire");
  nav.post("/epicerie/ecrire", {});
  // Even a 404 page shows pending flash messages. The second request proves that the message was
  // consumed by the first.
  auto premiere = nav.get("/nexiste");
  EXPECT_NE(premiere.corps.find("Enregistré."), std::string::npos);
  EXPECT_EQ(nav.get("/nexiste").corps.find("Enregistré."), std::string::npos);
}

TEST(MotDePasse, HacheAutoDecritEtVerifie) {
  auto h = hacher_mot_de_passe("Rakoto 2026!");
  // rfind with position 0 tests for a prefix: the stored hash names its algorithm and parameters
  // itself.
  EXPECT_EQ(h.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(h.find("Rakoto"), std::string::npos);
  EXPECT_TRUE(verifier_mot_de_passe(h, "Rakoto 2026!"));
  // Verification is case-sensitive; a single changed letter fails.
  EXPECT_FALSE(verifier_mot_de_passe(h, "rakoto 2026!"));
  EXPECT_NE(hacher_mot_de_passe("Rakoto 2026!"), h);  // sel différent
}

}  // namespace
}  // namespace suite
