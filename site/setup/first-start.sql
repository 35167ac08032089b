-- First start of the demo shop: run once by kovhost against a new default
-- database, before the first request.
--
-- The five module tables are made exactly as the module defines them on
-- first use (a KOVIDFIELD column first, then the fields in the module's
-- order, each with its type word in __kovhost_fields__ and the indexes its
-- flags ask for: 0x02 an index, 0x04 a case-blind unique index), so the
-- module finds them defined and never adds fields or default rules itself.
-- Type words: (flags << 24) | (kind << 16) | size; kinds 2 integer,
-- 5 decimal number kept as text, 6 text of at most size bytes, 7 long text.
--
-- Rules are stored the way the administration screens store them: segment
-- properties as "|"-separated lists, SegmentCount as an integer, the spare
-- fields left empty.

CREATE TABLE IF NOT EXISTS "__kovhost_fields__" (
  table_name TEXT NOT NULL COLLATE NOCASE,
  field_name TEXT NOT NULL COLLATE NOCASE,
  type_word INTEGER NOT NULL,
  PRIMARY KEY (table_name, field_name)
);

CREATE TABLE "__KOVDB__SB_Data__" (
  "KOVIDFIELD" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Token" TEXT,
  "UniqueID" TEXT,
  "Quantity" TEXT,
  "QuantityMultiplier" TEXT,
  "ProductID" TEXT,
  "Name" TEXT,
  "Description" TEXT,
  "Price" TEXT,
  "Shipping" TEXT,
  "Qualifier1" TEXT,
  "Qualifier2" TEXT,
  "Qualifier3" TEXT,
  "Qualifier4" TEXT,
  "Qualifier5" TEXT,
  "TaxRule" TEXT,
  "ProductDB" TEXT,
  "InventoryFieldName" TEXT,
  "ProductIDFieldName" TEXT,
  "Weight" TEXT,
  "PriceRule" TEXT,
  "ShippingRule" TEXT
);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('__KOVDB__SB_Data__', 'Token', 0x02060019),
  ('__KOVDB__SB_Data__', 'UniqueID', 0x02060019),
  ('__KOVDB__SB_Data__', 'Quantity', 0x00050004),
  ('__KOVDB__SB_Data__', 'QuantityMultiplier', 0x00050004),
  ('__KOVDB__SB_Data__', 'ProductID', 0x02060019),
  ('__KOVDB__SB_Data__', 'Name', 0x000600FA),
  ('__KOVDB__SB_Data__', 'Description', 0x000600FA),
  ('__KOVDB__SB_Data__', 'Price', 0x00050004),
  ('__KOVDB__SB_Data__', 'Shipping', 0x00050004),
  ('__KOVDB__SB_Data__', 'Qualifier1', 0x000600FA),
  ('__KOVDB__SB_Data__', 'Qualifier2', 0x000600FA),
  ('__KOVDB__SB_Data__', 'Qualifier3', 0x000600FA),
  ('__KOVDB__SB_Data__', 'Qualifier4', 0x000600FA),
  ('__KOVDB__SB_Data__', 'Qualifier5', 0x000600FA),
  ('__KOVDB__SB_Data__', 'TaxRule', 0x000600FA),
  ('__KOVDB__SB_Data__', 'ProductDB', 0x000600FA),
  ('__KOVDB__SB_Data__', 'InventoryFieldName', 0x000600FA),
  ('__KOVDB__SB_Data__', 'ProductIDFieldName', 0x000600FA),
  ('__KOVDB__SB_Data__', 'Weight', 0x00050004),
  ('__KOVDB__SB_Data__', 'PriceRule', 0x000600FA),
  ('__KOVDB__SB_Data__', 'ShippingRule', 0x000600FA);
CREATE INDEX "__kovhost_ix_18___KOVDB__SB_Data___Token" ON "__KOVDB__SB_Data__" ("Token");
CREATE INDEX "__kovhost_ix_18___KOVDB__SB_Data___UniqueID" ON "__KOVDB__SB_Data__" ("UniqueID");
CREATE INDEX "__kovhost_ix_18___KOVDB__SB_Data___ProductID" ON "__KOVDB__SB_Data__" ("ProductID");

CREATE TABLE "__KOVDB__SB_Configs__" (
  "KOVIDFIELD" INTEGER PRIMARY KEY AUTOINCREMENT,
  "SB Handle" TEXT,
  "Name" INTEGER,
  "Value" TEXT
);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('__KOVDB__SB_Configs__', 'SB Handle', 0x02060032),
  ('__KOVDB__SB_Configs__', 'Name', 0x02020000),
  ('__KOVDB__SB_Configs__', 'Value', 0x000600FA);
CREATE INDEX "__kovhost_ix_21___KOVDB__SB_Configs___SB Handle" ON "__KOVDB__SB_Configs__" ("SB Handle");
CREATE INDEX "__kovhost_ix_21___KOVDB__SB_Configs___Name" ON "__KOVDB__SB_Configs__" ("Name");

CREATE TABLE "__KOVDB__SB_Price_Rules__" (
  "KOVIDFIELD" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Name" TEXT,
  "SegmentCount" INTEGER,
  "Scope" TEXT,
  "StartValue" TEXT,
  "EndValue" TEXT,
  "PriceBreak" TEXT,
  "Scale" TEXT,
  "Step" TEXT,
  "Scheme" TEXT,
  "SpareField1" TEXT,
  "SpareField2" TEXT,
  "SpareField3" TEXT,
  "SpareField4" TEXT,
  "SpareField5" TEXT
);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('__KOVDB__SB_Price_Rules__', 'Name', 0x06060032),
  ('__KOVDB__SB_Price_Rules__', 'SegmentCount', 0x00020000),
  ('__KOVDB__SB_Price_Rules__', 'Scope', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'StartValue', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'EndValue', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'PriceBreak', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'Scale', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'Step', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'Scheme', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'SpareField1', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'SpareField2', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'SpareField3', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'SpareField4', 0x00070000),
  ('__KOVDB__SB_Price_Rules__', 'SpareField5', 0x00070000);
CREATE INDEX "__kovhost_ix_25___KOVDB__SB_Price_Rules___Name" ON "__KOVDB__SB_Price_Rules__" ("Name");
CREATE UNIQUE INDEX "__kovhost_uq_25___KOVDB__SB_Price_Rules___Name" ON "__KOVDB__SB_Price_Rules__" ("Name" COLLATE NOCASE);

CREATE TABLE "__KOVDB__SB_Ship_Rules__" (
  "KOVIDFIELD" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Name" TEXT,
  "BaseCharge" TEXT,
  "BaseChargeScale" TEXT,
  "SegmentCount" INTEGER,
  "Scope" TEXT,
  "ItemBaseCharge" TEXT,
  "ItemBaseChargeScale" TEXT,
  "StartValue" TEXT,
  "EndValue" TEXT,
  "Charge" TEXT,
  "Scale" TEXT,
  "Step" TEXT,
  "Scheme" TEXT,
  "SpareField1" TEXT,
  "SpareField2" TEXT,
  "SpareField3" TEXT,
  "SpareField4" TEXT,
  "SpareField5" TEXT
);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('__KOVDB__SB_Ship_Rules__', 'Name', 0x06060032),
  ('__KOVDB__SB_Ship_Rules__', 'BaseCharge', 0x000600FA),
  ('__KOVDB__SB_Ship_Rules__', 'BaseChargeScale', 0x000600FA),
  ('__KOVDB__SB_Ship_Rules__', 'SegmentCount', 0x00020000),
  ('__KOVDB__SB_Ship_Rules__', 'Scope', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'ItemBaseCharge', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'ItemBaseChargeScale', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'StartValue', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'EndValue', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'Charge', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'Scale', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'Step', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'Scheme', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'SpareField1', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'SpareField2', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'SpareField3', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'SpareField4', 0x00070000),
  ('__KOVDB__SB_Ship_Rules__', 'SpareField5', 0x00070000);
CREATE INDEX "__kovhost_ix_24___KOVDB__SB_Ship_Rules___Name" ON "__KOVDB__SB_Ship_Rules__" ("Name");
CREATE UNIQUE INDEX "__kovhost_uq_24___KOVDB__SB_Ship_Rules___Name" ON "__KOVDB__SB_Ship_Rules__" ("Name" COLLATE NOCASE);

CREATE TABLE "__KOVDB__SB_Tax_Rules__" (
  "KOVIDFIELD" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Name" TEXT,
  "SegmentCount" INTEGER,
  "Scope" TEXT,
  "Percent" TEXT,
  "Location" TEXT,
  "NextRule" TEXT,
  "SpareField1" TEXT,
  "SpareField2" TEXT,
  "SpareField3" TEXT,
  "SpareField4" TEXT,
  "SpareField5" TEXT
);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('__KOVDB__SB_Tax_Rules__', 'Name', 0x06060032),
  ('__KOVDB__SB_Tax_Rules__', 'SegmentCount', 0x00020000),
  ('__KOVDB__SB_Tax_Rules__', 'Scope', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'Percent', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'Location', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'NextRule', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'SpareField1', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'SpareField2', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'SpareField3', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'SpareField4', 0x00070000),
  ('__KOVDB__SB_Tax_Rules__', 'SpareField5', 0x00070000);
CREATE INDEX "__kovhost_ix_23___KOVDB__SB_Tax_Rules___Name" ON "__KOVDB__SB_Tax_Rules__" ("Name");
CREATE UNIQUE INDEX "__kovhost_uq_23___KOVDB__SB_Tax_Rules___Name" ON "__KOVDB__SB_Tax_Rules__" ("Name" COLLATE NOCASE);

CREATE TABLE "Products" (
  "KOVIDFIELD" INTEGER PRIMARY KEY AUTOINCREMENT,
  "ProductID" TEXT,
  "Name" TEXT,
  "Description" TEXT,
  "Price" TEXT,
  "Weight" TEXT,
  "Stock" INTEGER
);
INSERT INTO "__kovhost_fields__" (table_name, field_name, type_word) VALUES
  ('Products', 'ProductID', 0x02060019),
  ('Products', 'Name', 0x000600FA),
  ('Products', 'Description', 0x000600FA),
  ('Products', 'Price', 0x00050004),
  ('Products', 'Weight', 0x00050004),
  ('Products', 'Stock', 0x00020000);
CREATE INDEX "__kovhost_ix_8_Products_ProductID" ON "Products" ("ProductID");

-- ---- the shop configuration "Main" ----
-- Options without a row read as their defaults: the visitor token travels in
-- links (the host adds it), every card is offered, and the checkout asks for
-- everything with the usual billing fields required.
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('Main', 7000, 'Main'),
  ('Main', 7001, 'Both'),
  ('Main', 7002, 'Harbour & Pine demo shop'),
  ('Main', 7012, 'Automatic'),
  ('Main', 7067, 'yes'),
  ('Main', 7068, 'out-of-stock.html'),
  ('Main', 7069, 'no'),
  ('Main', 7071, 'yes'),
  ('Main', 7072, 'DateTime'),
  ('Main', 7073, 'Orders');
-- The configurations' generation (Name 6999, no handle): a text of its own
-- for this database, which every change from the administration screens
-- replaces, so that hosts keep a copy of a configuration only while it holds.
INSERT INTO "__KOVDB__SB_Configs__" ("SB Handle", "Name", "Value") VALUES
  ('', 6999, lower(hex(randomblob(16))));

-- ---- price rules ----
-- The six rules every new price rule table starts with, then the shop's own.
INSERT INTO "__KOVDB__SB_Price_Rules__"
  ("Name", "SegmentCount", "Scope", "StartValue", "EndValue", "PriceBreak", "Scale", "Step", "Scheme")
VALUES
  ('buyOneGetOneFree', 1, 'item', '2', '0', '50', 'percent', '2', 'quantity'),
  ('buyTwoGetOneFree', 1, 'item', '3', '0', '33.333333333333', 'percent', '3', 'quantity'),
  ('buyThreeGetOneFree', 1, 'item', '4', '0', '25', 'percent', '4', 'quantity'),
  ('buyOneGetAnotherAt25PercentOff', 1, 'item', '2', '0', '12.5', 'percent', '2', 'quantity'),
  ('buyOneGetAnotherAt33PercentOff', 1, 'item', '2', '0', '16.5', 'percent', '2', 'quantity'),
  ('buyOneGetAnotherAt50PercentOff', 1, 'item', '2', '0', '25', 'percent', '2', 'quantity'),
  -- 15 % off the whole line once it holds four or more (a step of 0 takes
  -- the break off once).
  ('fourOrMore15PercentOff', 1, 'item', '4', '0', '15', 'percent', '0', 'quantity');

-- ---- shipping rules ----
-- parcelByWeight: 4.95 a line up to 2 kg; from 2 kg on, 1.25 more for every
-- kilogram started at 2, 3, 4 ... kg.
-- insuredParcel: 5 % of the line price as insurance plus 3.95 carriage.
INSERT INTO "__KOVDB__SB_Ship_Rules__"
  ("Name", "BaseCharge", "BaseChargeScale", "SegmentCount", "Scope", "ItemBaseCharge",
   "ItemBaseChargeScale", "StartValue", "EndValue", "Charge", "Scale", "Step", "Scheme")
VALUES
  ('parcelByWeight', '0', 'dollars', 2, 'item|item', '4.95|4.95', 'dollars|dollars', '0|2', '2|0',
   '0|1.25', 'dollars|dollars', '0|1', 'weight|weight'),
  ('insuredParcel', '5', 'percent', 1, 'item', '3.95', 'dollars', '0', '0', '0', 'dollars', '0',
   'quantity');

-- ---- tax rules ----
-- Sales tax for addresses in the United States (the checkout pages name the
-- country first), the same rate in every state; food is taxed at a reduced
-- one. Addresses elsewhere pay none.
INSERT INTO "__KOVDB__SB_Tax_Rules__" ("Name", "SegmentCount", "Scope", "Percent", "Location", "NextRule")
VALUES
  ('standardTax', 1, 'item', '8.25', 'United States of America, United States, USA, US', ''),
  ('foodTax', 1, 'item', '2.5', 'United States of America, United States, USA, US', '');

-- ---- the product table with stock ----
-- Named by the catalog's buy-me tags (productDB, productIDFieldName,
-- inventoryFieldName); the order step checks and lowers Stock.
-- catalog: made by tools/demo-catalog.py from site/setup/catalog.json
INSERT INTO "Products" ("ProductID", "Name", "Description", "Price", "Weight", "Stock") VALUES
  ('tee-organic', 'Organic Cotton Tee', 'Organic cotton, relaxed fit', '24.00', '0.2', 120),
  ('hoodie-harbour', 'Harbour Hoodie', 'Brushed fleece, lined hood', '59.00', '0.65', 40),
  ('mug-stoneware', 'Stoneware Mug', 'Hand-glazed, 350 ml', '14.50', '0.4', 60),
  ('tote-canvas', 'Canvas Tote', '12 oz canvas, inside pocket', '18.00', '0.3', 80),
  ('coffee-house', 'House Blend Coffee', 'Medium roast, 500 g', '16.00', '0.5', 25),
  ('backpack-trail', 'Trail Backpack 24 L', 'Waxed canvas, 24 litres', '89.00', '1.1', 3),
  ('candles-beeswax', 'Beeswax Taper Candles', 'Pair of tapers, price per candle', '7.00', '0.15', 50),
  ('notebook-linen', 'Linen Notebook A5', 'A5, 160 pages', '12.00', '0.35', 100);
-- end of catalog
