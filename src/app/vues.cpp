// Filtres et rendu. Les gabarits utilisent les filtres comme sections lambda :
// {{#montant}}{{total}}{{/montant}}, {{#date_fr}}{{d}}{{/date_fr}}, {{#icone}}package{{/icone}}.
#include "app/vues.hpp"

#include <sodium.h>
#include <utf8proc.h>

#include <charconv>
#include <cmath>
#include <kainjow/mustache.hpp>
#include <memory>
#include <stdexcept>

#include "app/ressources.hpp"
#include "app/web/http.hpp"

namespace suite {

namespace mu = kainjow::mustache;
using json = nlohmann::json;

namespace {

// U+202F narrow no-break space, used as thousands separator. _entier treats it as a blank, so
// formatted amounts can be read back.
constexpr std::string_view ESPACE_FINE = "\u202F";

std::string grouper(long long n) {
  // Negation goes through unsigned so the most negative value does not overflow.
  auto chiffres = std::to_string(n < 0 ? -static_cast<unsigned long long>(n) : n);
  std::string s = n < 0 ? "-" : "";
  for (size_t i = 0; i < chiffres.size(); ++i) {
    // A separator goes before each digit that starts a group of three counted from the right:
    // 1234567 gives 1 234 567.
    if (i > 0 && (chiffres.size() - i) % 3 == 0) s += ESPACE_FINE;
    s += chiffres[i];
  }
  return s;
}

// Tries an exact integer first, then a decimal truncated toward zero: "12.7" gives 12 and "-3.9"
// gives -3. The bound keeps the truncated value inside long long. Text with anything left over
// gives nothing.
std::optional<long long> entier_tronque(std::string_view texte) {
  long long n = 0;
  auto [fin, err] = std::from_chars(texte.data(), texte.data() + texte.size(), n);
  if (err == std::errc() && fin == texte.data() + texte.size()) return n;
  double d = 0;
  auto [fin2, err2] = std::from_chars(texte.data(), texte.data() + texte.size(), d);
  if (err2 == std::errc() && fin2 == texte.data() + texte.size() && std::isfinite(d) &&
      std::fabs(d) < 9.2e18)
    return static_cast<long long>(std::trunc(d));
  return std::nullopt;
}

std::string type_contenu(const std::string& fichier) {
  static const std::map<std::string, std::string> types = {
      {".css", "text/css; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},             {".png", "image/png"},
      {".ico", "image/x-icon"},              {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"}, {".html", "text/html; charset=utf-8"}};
  // The extension is taken from the last dot and matched exactly, so case matters. No dot, or an
  // unknown extension, gives the generic binary type.
  auto point = fichier.rfind('.');
  if (point != std::string::npos)
    if (auto t = types.find(fichier.substr(point)); t != types.end()) return t->second;
  return "application/octet-stream";
}

std::string empreinte(std::string_view contenu) {
  unsigned char h[8];
  // An 8-byte BLAKE2b digest (libsodium's generic hash), written as 16 hex characters. It becomes
  // the version query on static URLs, so a changed file gets a new URL.
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(contenu.data()),
                     contenu.size(), nullptr, 0);
  char hex[2 * sizeof h + 1];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

std::string_view texte_gabarit(const std::string& nom) {
  // Templates are read from "templates/" in the embedded resources; a missing one throws.
  auto r = ressource("templates/" + nom);
  if (!r) throw std::runtime_error("Gabarit introuvable : " + nom);
  return *r;
}

// Les gabarits partiels ({{> core/_messages.html}}) viennent des ressources, pas des données.
class ContexteGabarits : public mu::context<std::string> {
 public:
  using mu::context<std::string>::context;
  const mu::data* get_partial(const std::string& nom) const override {
    // A partial is loaded on first use and kept for the life of this context, which rendre_avec
    // creates for each template it renders.
    auto& cache = partiels_[nom];
    if (!cache) cache = std::make_unique<mu::data>(std::string(texte_gabarit(nom)));
    return cache.get();
  }

 private:
  mutable std::map<std::string, std::unique_ptr<mu::data>> partiels_;
};

mu::mustache& gabarit(const std::string& nom) {
  // Each thread keeps its own parsed templates, so each name is parsed once per thread and no map
  // is shared between threads.
  thread_local std::map<std::string, std::unique_ptr<mu::mustache>> cache;
  auto& g = cache[nom];
  if (!g) {
    g = std::make_unique<mu::mustache>(std::string(texte_gabarit(nom)));
    if (!g->is_valid()) throw std::runtime_error("Gabarit " + nom + " invalide : " + g->error_message());
  }
  return *g;
}

// Un texte vide est faux, comme null : {{#x}}…{{/x}} ne montre rien pour une colonne vide,
// et {{x}} n'affiche rien dans les deux cas.
mu::data feuille(const json& j) {
  switch (j.type()) {
    case json::value_t::string:
      if (j.get_ref<const std::string&>().empty()) return mu::data{false};
      return mu::data{j.get_ref<const std::string&>()};
    case json::value_t::boolean: return mu::data{j.get<bool>()};
    case json::value_t::null: return mu::data{false};
    // Numbers and other values become their JSON text; for example, 12000 gives "12000".
    default: return mu::data{j.dump()};
  }
}

bool compose(const json& j) { return j.is_object() || j.is_array(); }

mu::data vide_pour(const json& j) {
  // Returns an empty container of the matching kind, which remplir fills afterwards.
  return mu::data{j.is_object() ? mu::data::type::object : mu::data::type::list};
}

// Le moteur ne copie qu'en profondeur (set et push_back prennent une référence constante) :
// on insère donc un nœud vide puis on le remplit en place, pour que chaque valeur ne soit
// construite qu'une fois, même dans une liste de mille lignes. Le nœud inséré appartient à
// son parent, qui n'est pas constant : retirer le const de la référence rendue est sûr.
void remplir(mu::data& noeud, const json& j) {
  if (j.is_object()) {
    for (const auto& [cle, valeur] : j.items()) {
      if (!compose(valeur)) {
        noeud.set(cle, feuille(valeur));
        continue;
      }
      noeud.set(cle, vide_pour(valeur));
      remplir(const_cast<mu::data&>(*noeud.get(cle)), valeur);
    }
    return;
  }
  for (const auto& valeur : j) {
    // For arrays the element is pushed first, empty if it is composite, and then the last list
    // entry is filled in place.
    noeud.push_back(compose(valeur) ? vide_pour(valeur) : feuille(valeur));
    if (compose(valeur)) remplir(const_cast<mu::data&>(noeud.list_value().back()), valeur);
  }
}

mu::data convertir(const json& j) {
  // Scalars convert directly; containers get an empty root that is then filled recursively.
  if (!compose(j)) return feuille(j);
  auto racine = vide_pour(j);
  remplir(racine, j);
  return racine;
}

using Filtre = std::function<std::string(const std::string&)>;

// Le texte de la section est d'abord rendu (sans échappement), puis filtré ; le filtre échappe.
mu::data section_filtre(Filtre filtre) {
  // filtre is captured by value so the lambda outlives this call.
  return mu::lambda2{[filtre](const std::string& texte, const mu::renderer& rendu) {
    return filtre(rendu(texte));
  }};
}

}  // namespace

std::string montant(const json& valeur) {
  // Null, an empty string, booleans and containers give "". Integers are grouped. A float goes
  // through its text, so 1234.9 gives 1 234. A string that is not a number is returned unchanged.
  if (valeur.is_null()) return "";
  if (valeur.is_number_integer()) return grouper(valeur.get<long long>());
  if (valeur.is_number_float()) return montant(json(valeur.dump()));
  if (!valeur.is_string()) return "";
  const auto& texte = valeur.get_ref<const std::string&>();
  if (texte.empty()) return "";
  auto n = entier_tronque(texte);
  return n ? grouper(*n) : texte;
}

json cases_en_booleens(json ligne, std::initializer_list<const char*> cases) {
  // The key is always set. A missing key, or any value other than 1 or true, gives false; the
  // string "1" is false too.
  for (auto c : cases) ligne[c] = ligne.contains(c) && (ligne[c] == 1 || ligne[c] == true);
  return ligne;
}

std::string date_fr(const json& valeur) {
  if (!valeur.is_string()) return "";
  const auto& t = valeur.get_ref<const std::string&>();
  // Reads the first ten characters as YYYY-MM-DD and returns DD/MM/YYYY, dropping anything after
  // them, such as a time.
  if (t.size() < 10) return t;
  return t.substr(8, 2) + "/" + t.substr(5, 2) + "/" + t.substr(0, 4);
}

std::string _sans_accent(std::string_view texte) {
  // NFD splits accents from their letters, then only ASCII bytes are kept and lowercased: "Élan"
  // gives "elan", and letters with no ASCII base disappear. utf8proc allocates the buffer with
  // malloc, hence free. A null result gives "".
  utf8proc_uint8_t* nfd = utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(std::string(texte).c_str()));
  std::string cle;
  for (auto p = nfd; p && *p; ++p)
    if (*p < 0x80) cle += static_cast<char>(std::tolower(*p));
  std::free(nfd);
  return cle;
}

Vues::Vues() {
  for (const auto& r : ressources_sous("static/")) {
    // Keyed by the name without "static/" (7 characters). The content view points into the
    // embedded data; type and fingerprint are computed once here.
    auto fichier = std::string(r.nom.substr(7));
    statiques_[fichier] = FichierStatique{r.contenu, type_contenu(fichier), empreinte(r.contenu)};
  }
}

const FichierStatique* Vues::statique(const std::string& fichier) const {
  auto f = statiques_.find(fichier);
  return f == statiques_.end() ? nullptr : &f->second;
}

std::string Vues::url_statique(const std::string& fichier) const {
  auto f = statique(fichier);
  // Only known files get the ?v= fingerprint; unknown ones get the plain path.
  return "/static/" + fichier + (f ? "?v=" + f->empreinte : "");
}

std::string Vues::icone(std::string_view nom, std::string_view classe) const {
  // Class, sprite URL and icon name are each HTML-escaped before they go into the attributes.
  return "<svg class=\"icone " + echapper_html(classe) +
         "\" aria-hidden=\"true\" focusable=\"false\"><use href=\"" +
         echapper_html(url_statique("icones.svg")) + "#" + echapper_html(nom) + "\"></use></svg>";
}

mu::data Vues::donnees(const json& contexte) const {
  auto d = convertir(contexte);
  // Filters are set on the root after conversion, so they replace any context key named montant,
  // date_fr or icone.
  d.set("montant", section_filtre([](const std::string& t) { return echapper_html(montant(json(t))); }));
  d.set("date_fr", section_filtre([](const std::string& t) { return echapper_html(date_fr(json(t))); }));
  d.set("icone", section_filtre([this](const std::string& t) {
    // Section text "package big" gives icon package with the extra class big; without a space the
    // class is empty.
    auto espace = t.find(' ');
    return icone(t.substr(0, espace), espace == std::string::npos ? "" : t.substr(espace + 1));
  }));
  return d;
}

static std::string rendre_avec(const std::vector<std::string>& gabarits, const mu::data& donnees) {
  std::string sortie;
  for (const auto& nom : gabarits) {
    auto& g = gabarit(nom);
    // Each template renders against the same data with its own partial cache, and the outputs are
    // concatenated. Errors raised during rendering are checked after render and thrown.
    ContexteGabarits ctx(&donnees);
    sortie += g.render(ctx);
    if (!g.is_valid()) throw std::runtime_error("Rendu de " + nom + " impossible : " + g.error_message());
  }
  return sortie;
}

std::string Vues::rendre(const std::vector<std::string>& gabarits, const json& contexte) const {
  return rendre_avec(gabarits, donnees(contexte));
}

std::string Vues::rendre_page(const std::string& nom, const json& contexte) const {
  auto d = donnees(contexte);
  // The page is rendered first and its HTML stored as contenu. base.html is then rendered with the
  // same data, so the layout sees every value and filter the page had.
  d.set("contenu", rendre_avec({nom}, d));
  return rendre_avec({"base.html"}, d);
}

}  // namespace suite
