// La liste des modules livrés, par ordre alphabétique de nom.
#include "app/modules_dispo/modules_dispo.hpp"

#include "app/modules_dispo/articles/articles.hpp"
#include "app/modules_dispo/contacts/contacts.hpp"
#include "app/modules_dispo/sav/module.hpp"

namespace suite {

ModulesInstalles modules_installes() {
  return {
      {"articles", articles::module()},
      {"contacts", contacts::module()},
      {"sav", sav::module()},
  };
}

}  // namespace suite
