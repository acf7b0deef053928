-- The friend cache the app package ships empty; the mention picker fills it one network account at a
-- time (partner_name is the network name, "_" and the user's own id on that network).
CREATE TABLE friend_tbl (
    partner_name VARCHAR NOT NULL,
    uid VARCHAR NOT NULL,
    name VARCHAR,
    img_url VARCHAR,
    img_url_md5 VARCHAR,
    has_img INTEGER DEFAULT 0,
    img_uri VARCHAR,
    FirstSortSection VARCHAR,
    FirstSort VARCHAR,
    beSelected VARCHAR DEFAULT '',
    PRIMARY KEY (partner_name, uid)
);
