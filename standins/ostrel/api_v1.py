"""Stand-in for the kit's entity API: the entity classes and the API client.

The client reaches no platform: every request raises ``InternalError``. Tests
run app code against it through the API mock of ``ostrel.testing``, whose
runner answers the client's requests.
"""
import datetime
from typing import Any, List

from .errors import InternalError


class _API:
    """Client of the platform's entity API."""

    def __init__(self, token: str, host: str):
        self._token = token
        self._host = host

    def _request(self, *args: Any):
        raise InternalError("the entity API is served by the platform")

    def get_entity(self, id_: int) -> "Entity":
        return self._request(id_)

    def create_child_entity(self, parent_entity_id: int, entity_type_name: str, name: str, *,
                            params: dict = None) -> "Entity":
        return self._request(parent_entity_id, entity_type_name, name, params)

    def delete_entity(self, entity_id: int) -> None:
        return self._request(entity_id)

    def generate_upload_url(self, entity_type: "EntityType") -> dict:
        return self._request(entity_type)

    def get_current_user(self) -> "User":
        return self._request()

    def get_entities_by_type(self, entity_type_id: int, *, include_params: bool = True,
                             workspace_id: int = None) -> "EntityList":
        return self._request(entity_type_id, include_params, workspace_id)

    def get_entity_children(self, entity_id: int, *, include_params: bool = True, entity_type_names: List[str] = None,
                            workspace_id: int = None) -> "EntityList":
        return self._request(entity_id, include_params, entity_type_names, workspace_id)

    def get_entity_siblings(self, entity_id: int, *, include_params: bool = True, entity_type_names: List[str] = None,
                            workspace_id: int = None) -> "EntityList":
        return self._request(entity_id, include_params, entity_type_names, workspace_id)

    def get_root_entities(self, *, include_params: bool = True, entity_type_names: List[str] = None,
                          workspace_id: int = None) -> "EntityList":
        return self._request(include_params, entity_type_names, workspace_id)

    def get_entity_parent(self, entity_id: int, *, workspace_id: int = None) -> "Entity":
        return self._request(entity_id, workspace_id)

    def get_entity_revisions(self, entity_id: int, *, workspace_id: int = None) -> List["EntityRevision"]:
        return self._request(entity_id, workspace_id)

    def get_entity_file(self, entity_id: int, *, workspace_id: int = None):
        return self._request(entity_id, workspace_id)

    def rename_entity(self, entity_id: int, name: str, *, workspace_id: int = None) -> "Entity":
        return self._request(entity_id, name, workspace_id)

    def set_entity_params(self, entity_id: int, params: dict, *, workspace_id: int = None) -> "Entity":
        return self._request(entity_id, params, workspace_id)


class API(_API):
    """The entity API as an app reaches it: ``API().get_entity(entity_id)`` and the like."""

    def __init__(self):
        super().__init__("", "")


class EntityType:
    def __init__(self, api: _API, entity_type_id: int, name: str):
        self._api = api
        self.id = entity_type_id
        self.name = name


class EntityRevision:
    def __init__(self, api: _API, revision_id: int, params, created_date: datetime.datetime):
        self._api = api
        self.id = revision_id
        self.params = params
        self.created_date = created_date


class User:
    def __init__(self, api: _API, *, id_: int, first_name: str, last_name: str, email: str, job_title: str):
        self._api = api
        self.id = id_
        self.first_name = first_name
        self.last_name = last_name
        self.email = email
        self.job_title = job_title

    @property
    def full_name(self) -> str:
        return f"{self.first_name} {self.last_name}"


class FileResource:
    """A file that the platform keeps, known by its workspace and source id."""

    def __init__(self, workspace_id: int, source_id: int):
        self._workspace_id = workspace_id
        self._source_id = source_id

    @property
    def file(self):
        raise InternalError("files are kept by the platform")

    @property
    def filename(self) -> str:
        raise InternalError("files are kept by the platform")


class EntityList:
    def __init__(self, api: _API, entities: list):
        self._api = api
        self._entities = entities

    def __len__(self):
        return len(self._entities)

    def __getitem__(self, index):
        return self._entities[index]

    def __iter__(self):
        return iter(self._entities)


class Entity:
    """An entity of the app's entity tree, reached through the API client."""

    def __init__(self, api: _API, entity_id: int):
        self._api = api
        self._id = entity_id

    @property
    def id(self) -> int:
        return self._id

    def get_file(self):
        return self._api.get_entity_file(self._id)

    def parent(self) -> "Entity":
        return self._api.get_entity_parent(self._id)

    def children(self, *, include_params: bool = True, entity_type_names: List[str] = None) -> EntityList:
        return self._api.get_entity_children(self._id, include_params=include_params,
                                             entity_type_names=entity_type_names)

    def siblings(self, *, include_params: bool = True, entity_type_names: List[str] = None) -> EntityList:
        return self._api.get_entity_siblings(self._id, include_params=include_params,
                                             entity_type_names=entity_type_names)

    def create_child(self, entity_type_name: str, name: str, *, params: dict = None) -> "Entity":
        return self._api.create_child_entity(self._id, entity_type_name, name, params=params)

    def delete(self) -> None:
        return self._api.delete_entity(self._id)

    def rename(self, name: str) -> "Entity":
        return self._api.rename_entity(self._id, name)

    def revisions(self) -> List[EntityRevision]:
        return self._api.get_entity_revisions(self._id)

    def set_params(self, params: dict) -> "Entity":
        return self._api.set_entity_params(self._id, params)
