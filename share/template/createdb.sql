-- Account database of Trovex: peers, customers, their classes and service messages.
-- Statements end with a semicolon; comments run from two hyphens to the end of the line.
-- Neither may appear inside a quoted literal.

create table if not exists shop_class (
    classId integer primary key,
    className text not null default '',
    showIndex integer not null default 0
);

create table if not exists customer_class (
    classId integer primary key,
    className text not null default '',
    showIndex integer not null default 0
);

create table if not exists shop_base (
    userId integer primary key,
    taobaoID text,
    creditGrade integer default 0,
    shopName text,
    shopId integer default 0,
    industry integer default 0,
    industryCn text,
    isB2C integer default 0,
    shopType text,
    area text,
    online integer default 0,
    goodsList text,
    goodsAmount integer default 0,
    shopUrl text,
    logoUrl text,
    classId integer default 0,
    "check" integer default 0
);
create index if not exists idx_shop_base_class on shop_base(classId);

create table if not exists customer_base (
    userId integer primary key,
    taobaoID text,
    userLink text,
    creditGrade integer default 0,
    creditCores integer default 0,
    online integer default 0,
    vipGrade integer default 0,
    rateTime text,
    rateCash real default 0,
    rateGoods text,
    shopName text,
    shopId integer default 0,
    shopType text,
    classId integer default 0,
    "check" integer default 0,
    shopTaobaoID text,
    shopUrl text
);
create index if not exists idx_customer_base_class on customer_base(classId);

create table if not exists customer_trade (
    recordId integer primary key,
    userId integer not null,
    taobaoID text,
    creditGrade integer default 0,
    creditCores integer default 0,
    vipGrade integer default 0,
    rateTime text,
    rateCash real default 0,
    auctionTitle text,
    auctionSku text,
    auctionLink text,
    rateResult integer default 0,
    shopName text,
    shopId integer default 0,
    industry integer default 0,
    industryCn text,
    shopTaobaoID text,
    shopUrl text,
    online integer default 0
);
create index if not exists idx_customer_trade_user on customer_trade(userId);

create table if not exists msg_user (
    msgId text primary key,
    msgType integer default 0,
    author text,
    content text,
    msgTime text
);
