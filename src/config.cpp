// Lecture de l'environnement et préparation du dossier de données.
#include "config.hpp"

#include "app/ressources.hpp"
#include "app/texte.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

namespace suite {
namespace fs = std::filesystem;

namespace {

// Parses into long long, then checks the caller's bounds before narrowing. "80a" stops at 'a', so
// fin is not at the end and it throws. "-1" parses but falls under minimum 0. "" is rejected by
// s.empty(). Every message names the variable.
template <typename Entier>
Entier lire_entier(const char* nom, const char* texte, Entier minimum, Entier maximum) {
  std::string_view s(texte);
  long long valeur = 0;
  auto [fin, err] = std::from_chars(s.data(), s.data() + s.size(), valeur);
  if (err != std::errc() || fin != s.data() + s.size() || s.empty() || valeur < minimum ||
      valeur > maximum)
    throw ErreurDemarrage(std::string(nom) + " doit être un nombre entier entre " +
                          std::to_string(minimum) + " et " + std::to_string(maximum) +
                          " (reçu : « " + std::string(s) + " »).");
  return static_cast<Entier>(valeur);
}

// Uses the Linux /proc/self/exe link to find the executable's folder. If the link cannot be read,
// it falls back to the current working directory.
fs::path dossier_executable() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// create_directories accepts an existing folder. is_directory catches the case where a regular
// file already sits at that path. The absolute path is returned so later paths do not depend on
// the working directory.
fs::path creer_dossier(const fs::path& dossier) {
  std::error_code ec;
  fs::create_directories(dossier, ec);
  if (ec || !fs::is_directory(dossier))
    throw ErreurDemarrage("Impossible de créer le dossier de données " + dossier.string() +
                          " : " + (ec ? ec.message() : "ce n'est pas un dossier") + ".");
  return fs::absolute(dossier);
}

// 32 random bytes become 64 lowercase hex characters; the 65th byte of hex holds the NUL.
std::string nouvelle_cle() {
  unsigned char octets[32];
  randombytes_buf(octets, sizeof octets);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, octets, sizeof octets);
  return hex;
}


}  // namespace

// If open fails, for instance because the file already exists, nothing is written and the existing
// file is read below.
std::string preparer_cle(const fs::path& dossier) {
  auto chemin = dossier / ".secret_key";
  // O_EXCL : deux démarrages simultanés ne s'écrasent pas la clé l'un l'autre.
  int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    auto cle = nouvelle_cle();
    bool ok = ::write(fd, cle.data(), cle.size()) == static_cast<ssize_t>(cle.size());
    ::close(fd);
    if (!ok) throw ErreurDemarrage("Impossible d'écrire la clé " + chemin.string() + ".");
  }
  // chmod runs on every start, so an existing key with wider permissions is tightened back to
  // 0600.
  if (::chmod(chemin.c_str(), 0600) != 0)
    throw ErreurDemarrage("Impossible de protéger la clé " + chemin.string() + ".");
  // Surrounding blanks are removed, so "  ma-cle\n" yields "ma-cle".
  auto cle = nettoyer(lire_fichier(chemin));
  // Une clé vide (ou illisible) laisserait n'importe qui fabriquer une session valide.
  if (cle.empty())
    throw ErreurDemarrage("La clé " + chemin.string() + " est illisible ou vide.");
  return cle;
}

Config lire_config(const LireEnv& env) {
  // Must succeed before randombytes_buf and the other sodium calls made further on.
  if (sodium_init() < 0) throw ErreurDemarrage("Initialisation de libsodium impossible.");
  Config c;
  // An empty SUITE_HOST keeps the default, whereas an empty SUITE_PORT is rejected by lire_entier.
  // Port 0 passes the bounds check.
  if (const char* h = env("SUITE_HOST"); h && *h) c.hote = h;
  if (const char* p = env("SUITE_PORT")) c.port = lire_entier<unsigned short>("SUITE_PORT", p, 0, 65535);
  if (const char* t = env("SUITE_THREADS"))
    c.threads = lire_entier<unsigned>("SUITE_THREADS", t, 1, 256);
  const char* d = env("SUITE_DATA_DIR");
  // The folder is created before the key, which is written inside it.
  c.dossier_donnees = creer_dossier(d && *d ? fs::path(d) : dossier_executable() / "data");
  c.base = c.dossier_donnees / "suite.db";
  c.cle_secrete = preparer_cle(c.dossier_donnees);
  return c;
}

std::string adresse_affichee(const Config& config) {
  // The localhost substitution affects only the displayed address, never the address listened on.
  auto hote = config.hote == "127.0.0.1" ? std::string("localhost") : config.hote;
  return "http://" + hote + ":" + std::to_string(config.port);
}

}  // namespace suite
