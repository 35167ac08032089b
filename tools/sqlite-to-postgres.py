#!/usr/bin/env python3
"""Copies a kovhost shop kept in SQLite into an empty PostgreSQL database:
every table (baskets, configurations, rules, products and any other), its
indexes, the type words of its fields, its rows with their record
identifiers, the next identifier each table will give, the region
properties and the record that the first start ran (so kovhost on
PostgreSQL does not run it again). One transaction: on any error nothing is
copied.

  tools/sqlite-to-postgres.py data/kovhost.db postgresql://user:pw@host:port/db

Stop the hosts using the SQLite file first. Needs psql.
"""
import importlib.util
import os
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location('setup_sql_to_postgres',
                                               os.path.join(HERE, 'setup-sql-to-postgres.py'))
_setup = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_setup)

# The host's own tables, made as kovhost on PostgreSQL makes them.
HOST_TABLES = {
    '__kovhost_fields__':
        'CREATE TABLE IF NOT EXISTS "__kovhost_fields__" (table_name text NOT NULL,'
        ' field_name text NOT NULL, type_word bigint NOT NULL);\n'
        'CREATE UNIQUE INDEX IF NOT EXISTS "__kovhost_fields_key__" ON "__kovhost_fields__"'
        ' (lower(table_name COLLATE "C"), lower(field_name COLLATE "C"));\n',
    '__kovhost_region_properties__':
        'CREATE TABLE IF NOT EXISTS __kovhost_region_properties__ ('
        'region TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, '
        'PRIMARY KEY (region, name));\n',
    '__kovhost_setup__':
        'CREATE TABLE __kovhost_setup__ (step text PRIMARY KEY, done_at timestamptz NOT NULL);\n',
}


def quote_identifier(name):
    return '"' + name.replace('"', '""') + '"'


def literal(value):
    if value is None:
        return b'NULL'
    if isinstance(value, int):
        return str(value).encode()
    if isinstance(value, float):
        return repr(value).encode()
    if b'\0' in value:
        raise ValueError('a text with a zero byte cannot be kept in PostgreSQL')
    return b"'" + value.replace(b"'", b"''") + b"'"


def copy_script(source):
    """The SQL that makes the shop in PostgreSQL, as bytes (texts are kept
    byte for byte)."""
    source.text_factory = bytes
    out = [b'SET standard_conforming_strings = on;\n',
           b"SELECT 1 / (CASE WHEN to_regclass('__kovhost_setup__') IS NULL THEN 1 ELSE 0 END)"
           b' AS "the target database must be empty";\n']
    tables = [(name.decode(), sql.decode()) for name, sql in source.execute(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table'"
        " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")]
    sequences = {}
    if any(name == 'sqlite_sequence' for (name,) in source.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table'")):
        sequences = {name.decode(): seq for name, seq in
                     source.execute('SELECT name, seq FROM sqlite_sequence')}
    for name, sql in tables:
        if name.startswith('__kovhost_') and name not in HOST_TABLES:
            continue  # the host's scratch tables, made again when needed
        out.append(HOST_TABLES.get(name, _setup.convert(sql + ';\n').split('\n', 2)[2]).encode())
    for (sql,) in source.execute("SELECT sql FROM sqlite_master WHERE type = 'index'"
                                 " AND sql IS NOT NULL"):
        out.append(_setup.convert(sql.decode() + ';\n').split('\n', 2)[2].encode())
    for name, _ in tables:
        if name.startswith('__kovhost_') and name not in HOST_TABLES:
            continue
        columns = [row[1].decode() for row in
                   source.execute('SELECT * FROM pragma_table_info(?)', (name,))]
        target = quote_identifier(name)
        head = ('INSERT INTO %s (%s) VALUES (' % (
            target, ', '.join(quote_identifier(c) for c in columns))).encode()
        select = 'SELECT %s FROM %s' % (', '.join(quote_identifier(c) for c in columns), target)
        for row in source.execute(select):
            values = [literal(v) for v in row]
            if name == '__kovhost_setup__':
                values[1] += b'::timestamptz'
            out.append(head + b', '.join(values) + b');\n')
        if 'KOVIDFIELD' in columns:
            (highest,) = source.execute('SELECT max("KOVIDFIELD") FROM ' + target).fetchone()
            last = max(highest or 0, sequences.get(name) or 0)
            if last > 0:
                out.append(("SELECT setval(pg_get_serial_sequence('%s', 'KOVIDFIELD'), %d);\n" % (
                    target.replace("'", "''"), last)).encode())
    return b''.join(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: %s SHOP.db POSTGRESQL-ADDRESS\n' % argv[0])
        return 2
    if not os.path.isfile(argv[1]):
        sys.stderr.write('%s: no such SQLite file\n' % argv[1])
        return 2
    source = sqlite3.connect('file:%s?mode=ro' % argv[1], uri=True)
    try:
        script = copy_script(source)
    except (sqlite3.Error, ValueError) as error:
        sys.stderr.write('%s: %s\n' % (argv[1], error))
        return 1
    # The address goes to psql as a connection string, never into the SQL.
    result = subprocess.run(['psql', '--no-psqlrc', '--quiet', '--set', 'ON_ERROR_STOP=1',
                             '--single-transaction', '--output', os.devnull, '--dbname', argv[2],
                             '--file', '-'], input=script,
                            env=dict(os.environ, PGCLIENTENCODING='SQL_ASCII'))
    if result.returncode != 0:
        sys.stderr.write('nothing was copied\n')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
