// Le module des contacts : manifeste et table des routes.
#include "app/application.hpp"
#include "app/core/securite.hpp"
#include "app/modules_dispo/contacts/contacts.hpp"
#include "app/modules_dispo/contacts/ecrans.hpp"

namespace suite::contacts {

namespace {

// Listing needs only a login, while creating and editing need contacts.gerer. "/nouveau" and
// "/<cid>" share the name "fiche" and one handler, which tells them apart by whether cid is
// present.
void charger(Application&, Groupe& routes) {
  const auto gerer = permission_requise({"contacts.gerer"});
  routes.route("GET", "/", "liste", liste, login_requis())
      .route("GET,POST", "/nouveau", "fiche", fiche, gerer)
      .route("GET,POST", "/<cid>", "fiche", fiche, gerer);
}

}  // namespace

// Declares two permissions and a single menu entry pointing to the list. charger registers the
// three routes on the group it receives.
Module module() {
  return {.manifeste = {.nom = "contacts",
                        .titre = "Contacts",
                        .version = "1.0.0",
                        .icone = "book-user",
                        .couleur = "#6b4e8c",
                        .description = "Clients, fournisseurs et partenaires partagés entre les modules",
                        .permissions = {{"contacts.acces", "Consulter les contacts (clients, fournisseurs)"},
                                        {"contacts.gerer", "Créer et modifier les contacts"}},
                        .menu = {{"Contacts", "contacts.liste"}}},
          .charger = charger};
}

}  // namespace suite::contacts
