// Le pipeline de requête à travers le vrai serveur : pages d'erreur, méthodes, barre oblique,
// fichiers statiques, fragments modaux, erreurs inattendues et en-têtes.
#include <gtest/gtest.h>

#include "app/core/securite.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::ServeurTest;

// Routes are named within the group, so "fiche" is addressed as "essai.fiche" by url_for.
void routes_essai(Application& app) {
  Groupe(app.routeur(), "essai", "/essai", "")
      .route("GET", "/", "accueil", [](Requete& rq) { return rq.rendre("core/erreur.html", {{"titre", "Essai"}, {"message", "ok"}}); })
      .route("GET", "/modale", "modale",
             [](Requete& rq) {
               json ctx = {{"titre", "Fenêtre"}, {"code", 1}, {"message", "champs"}};
               // The fragment is rendered without the surrounding layout; the test shows only the
               // exact header value 1 counts as a modal request.
               return rq.requete_modale() ? rq.rendre_fragment("core/erreur.html", ctx)
                                          : rq.rendre("core/erreur.html", ctx);
             })
      .route("GET", "/plan/nouveau", "nouveau", [](Requete&) { Reponse r; r.corps = "fixe"; return r; })
      .route("GET", "/plan/<numero>", "fiche", [](Requete& rq) { Reponse r; r.corps = "param " + rq.params.at("numero"); return r; })
      .route("POST", "/ecrire", "ecrire", [](Requete& rq) -> Reponse {
        // The write happens inside the request's implicit transaction, so the exception that
        // follows has to cause it to be rolled back.
        rq.db().executer("INSERT INTO parametres (cle, valeur) VALUES ('essai', 'x')");
        throw std::runtime_error("panne");
      })
      .route("GET", "/interdit", "interdit", [](Requete&) -> Reponse { throw ErreurHttp(403); });
}

TEST(Pipeline, PagesDErreurEtMethodes) {
  ServeurTest s({.preparer = routes_essai});
  auto nav = s.navigateur();
  auto p = nav.get("/nexiste/pas");
  EXPECT_EQ(p.statut, 404);
  EXPECT_NE(p.corps.find("<h1>Page introuvable</h1>"), std::string::npos) << p.corps;
  // The apostrophe in the message is expected to come out HTML-escaped as &apos;.
  EXPECT_NE(p.corps.find("Cet écran n&apos;existe pas"), std::string::npos);

  p = nav.get("/essai/interdit");
  EXPECT_EQ(p.statut, 403);
  EXPECT_NE(p.corps.find("Accès refusé"), std::string::npos);

  p = nav.post("/essai/", {});
  // The path exists but only for GET, so the answer is 405 rather than 404.
  EXPECT_EQ(p.statut, 405);

  p = nav.get("/essai");
  EXPECT_EQ(p.statut, 302);
  // A group root requested without its trailing slash redirects to the slash form.
  EXPECT_EQ(p.location(), "/essai/");
}

TEST(Pipeline, SegmentsFixesAvantParametres) {
  ServeurTest s({.preparer = routes_essai});
  auto nav = s.navigateur();
  // The fixed segment nouveau takes precedence over the <numero> parameter at the same position.
  EXPECT_EQ(nav.get("/essai/plan/nouveau").corps, "fixe");
  // Path parameters are percent-decoded before the handler sees them, so %20 becomes a space.
  EXPECT_EQ(nav.get("/essai/plan/42%20b").corps, "param 42 b");
  EXPECT_EQ(s.app().routeur().url_for("essai.fiche", {{"numero", "4 2"}}, {{"q", "é&"}}),
            "/essai/plan/4%202?q=%C3%A9%26");
}

TEST(Pipeline, FragmentModaleSeulementAvecLaValeur1) {
  ServeurTest s({.preparer = routes_essai});
  auto nav = s.navigateur();
  auto fragment = nav.get("/essai/modale", {{"X-Modal", "1"}});
  EXPECT_EQ(fragment.corps.find("<html"), std::string::npos);
  EXPECT_NE(fragment.corps.find("champs"), std::string::npos);
  // Any other header value, such as "true", gets the full page with its layout.
  EXPECT_NE(nav.get("/essai/modale", {{"X-Modal", "true"}}).corps.find("<html"), std::string::npos);
}

TEST(Pipeline, ErreurInattendueAnnuleLesEcrituresNonValidees) {
  ServeurTest s({.preparer = routes_essai});
  auto nav = s.navigateur();
  nav.get("/essai/");
  auto p = nav.post("/essai/ecrire", {});
  EXPECT_EQ(p.statut, 500);
  // Nothing from the failed request remains, because the handler's insert was never committed.
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM parametres"), 0);
}

TEST(Pipeline, FichiersStatiquesEnMemoireAvecCache) {
  ServeurTest s;
  auto nav = s.navigateur();
  // url_statique returns a versioned address, which is served with a one-year immutable cache.
  auto url = s.app().vues().url_statique("style.css");
  auto p = nav.get(url);
  EXPECT_EQ(p.statut, 200);
  EXPECT_EQ(p.entete("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(p.entete("Cache-Control"), "public, max-age=31536000, immutable");
  // The plain path has to be revalidated on each use; the ETag from the versioned response still
  // matches it, giving 304.
  EXPECT_EQ(nav.get("/static/style.css").entete("Cache-Control"), "no-cache");
  EXPECT_EQ(nav.get("/static/style.css", {{"If-None-Match", p.entete("ETag")}}).statut, 304);
  EXPECT_EQ(nav.get("/static/absent.css").statut, 404);
  EXPECT_EQ(nav.get("/static/icones.svg").entete("Content-Type"), "image/svg+xml");
}

TEST(Pipeline, EntetesDeSecuriteSurToutesLesReponses) {
  ServeurTest s({.preparer = routes_essai});
  auto nav = s.navigateur();
  for (auto cible : {"/static/style.css", "/nexiste", "/essai/"}) {
    auto p = nav.get(cible);
    EXPECT_EQ(p.entete("X-Content-Type-Options"), "nosniff") << cible;
    EXPECT_EQ(p.entete("Referrer-Policy"), "same-origin") << cible;
    // The headers are added to static files, error pages and rendered pages alike.
    EXPECT_NE(p.entete("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  }
}

TEST(Pipeline, PageAvecCadreEtVariables) {
  ServeurTest s({.preparer = routes_essai});
  auto nav = s.navigateur();
  auto p = nav.get("/essai/");
  EXPECT_NE(p.corps.find("lang=\"fr\""), std::string::npos);
  EXPECT_NE(p.corps.find(s.app().vues().url_statique("style.css")), std::string::npos);
  // The logout link is shown only to a logged-in user.
  EXPECT_EQ(p.corps.find("Se déconnecter"), std::string::npos);  // personne n'est connecté

  auto uid = s.creer_utilisateur("alice");
  auto db = s.db();
  db.executer("UPDATE societe SET raison_sociale = 'Épicerie Soa'");
  db.commit();
  s.connecter(nav, uid);
  p = nav.get("/essai/");
  EXPECT_NE(p.corps.find("Épicerie Soa"), std::string::npos);
  // The layout is expected to show the company name from societe and the user's display name, here
  // "Nom de alice".
  EXPECT_NE(p.corps.find("Nom de alice"), std::string::npos);
}

}  // namespace
}  // namespace suite
