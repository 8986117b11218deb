-- Rôles et permissions ; le rôle administrateur est le seul rôle système.
CREATE TABLE roles (
  code TEXT PRIMARY KEY,
  libelle TEXT NOT NULL,
  systeme INTEGER NOT NULL DEFAULT 0 CHECK (systeme IN (0, 1))
);

CREATE TABLE role_permissions (
  role TEXT NOT NULL REFERENCES roles (code) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  UNIQUE (role, permission)
);

INSERT INTO roles (code, libelle, systeme) VALUES ('admin', 'Administrateur', 1);
