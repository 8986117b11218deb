// Le module des articles : manifeste et table des routes.
#include "app/application.hpp"
#include "app/core/securite.hpp"
#include "app/modules_dispo/articles/articles.hpp"
#include "app/modules_dispo/articles/ecrans.hpp"

namespace suite::articles {

namespace {

// Reading the list only needs a logged-in user, while categories, creation and editing need
// articles.gerer. "/nouveau" and "/<aid>" share the name "fiche" and the same handler, which tells
// them apart by whether aid is present.
void charger(Application&, Groupe& routes) {
  const auto gerer = permission_requise({"articles.gerer"});
  routes.route("GET", "/", "liste", liste, login_requis())
      .route("GET,POST", "/categories", "categories", categories, gerer)
      .route("GET,POST", "/nouveau", "fiche", fiche, gerer)
      .route("GET,POST", "/<aid>", "fiche", fiche, gerer);
}

}  // namespace

// The manifest declares two permissions and two menu entries. The Catégories entry carries
// articles.gerer, the same permission its route demands. charger registers the screens on the
// route group it receives.
Module module() {
  return {.manifeste = {.nom = "articles",
                        .titre = "Articles",
                        .version = "1.0.0",
                        .icone = "package",
                        .couleur = "#a0660f",
                        .description = "Catalogue des produits et services, prix et TVA",
                        .permissions = {{"articles.acces", "Consulter les articles et leurs prix"},
                                        {"articles.gerer", "Créer et modifier les articles, les prix et les catégories"}},
                        .menu = {{"Articles", "articles.liste", ""}, {"Catégories", "articles.categories", "articles.gerer"}}},
          .charger = charger};
}

}  // namespace suite::articles
